// Runtime and product assembly folder discovery, version parsing, joins and string helpers.
#include <dirent.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_environment.h"
#include "host/netcore_version.h"
#include "host/netcore_version_parser.h"
#include "host/pal.nix.h"
#include "host/str_utils.h"
#include "host/utils.h"
#include "tests/cpp/temp_dir.h"

namespace fs = std::filesystem;

// A file system that reports no entry types: while `g_report_unknown` is set, every entry
// that readdir returns in this process says DT_UNKNOWN, as on file systems without d_type.
// Defined in the test executable, this readdir stands in for the C library's everywhere.
namespace {
// While set, the readdir override below reports DT_UNKNOWN for every entry.
bool g_report_unknown = false;
// Counts rewritten entries, so a test can show the override was really used.
int g_unknown_served = 0;
}  // namespace

// Replaces readdir for the whole test executable. It forwards to the next definition found by
// dlsym and then overwrites d_type in the entry the C library returned.
extern "C" dirent* readdir(DIR* dir) {
    using readdir_fn = dirent* (*)(DIR*);
    // Looked up once, on the first call; initialisation of a function-local static is thread-safe
    // in C++11 and later.
    static readdir_fn real = reinterpret_cast<readdir_fn>(::dlsym(RTLD_NEXT, "readdir"));
    dirent* entry = real(dir);
    if (entry != nullptr && g_report_unknown) {
        entry->d_type = DT_UNKNOWN;
        ++g_unknown_served;
    }
    return entry;
}

namespace {
// The file name the host looks for inside a runtime version folder.
const char wrap_name[] = "liborlask.embed.coreclrwrap.so";

// Creates or truncates the file and writes one byte.
void touch(const fs::path& path) { std::ofstream(path) << "x"; }

// Names of the real sub-directories in the order the file system lists them.
std::vector<std::string> listed_dirs(const fs::path& folder) {
    // Listing order depends on the file system, so expectations are built from this listing
    // instead of from creation order. It uses symlink_status, so links are not followed and files
    // are skipped.
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && fs::is_directory(fs::symlink_status(folder / name)))
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}
}  // namespace

// Names must be exactly "netcore<digits>.<digits>" with both numbers fitting in int. Leading zeros
// are accepted, and the largest accepted major is 2147483647.
TEST(NetcoreVersionParser, AcceptedAndRefusedNames) {
    struct {
        const char* name;
        int major;
        int minor;
    } accepted[] = {
        {"netcore6.0", 6, 0}, {"netcore06.0", 6, 0}, {"netcore10.12", 10, 12}, {"netcore2147483647.0", 2147483647, 0}};
    for (const auto& c : accepted) {
        NetcoreVersion version(-1, -1);
        ASSERT_TRUE(try_parse(c.name, version)) << c.name;
        EXPECT_EQ(c.major, version.major) << c.name;
        EXPECT_EQ(c.minor, version.minor) << c.name;
    }
    // Refused: a missing or extra part, a wrong or differently cased prefix, an empty or non-digit
    // part, overflow (2147483648 is one past the int maximum), a sign, and spaces anywhere.
    const char* refused[] = {"netcore6",
                             "netcore6.0.1",
                             "net6.0",
                             "Netcore6.0",
                             "netcore6.",
                             "netcore.0",
                             "netcore6.x",
                             "netcore99999999999.0",
                             "netcore2147483648.0",
                             "netcore-1.0",
                             "netcore+6.0",
                             "netcore 6.0",
                             "netcore6.0 ",
                             "netcore",
                             ""};
    for (const char* name : refused) {
        NetcoreVersion version(-1, -1);
        EXPECT_FALSE(try_parse(name, version)) << name;
    }
    // Comparison is numeric and major first: 8.10 is above 8.9 although "8.10" sorts before "8.9"
    // as text.
    EXPECT_TRUE(NetcoreVersion(8, 10) < NetcoreVersion(10, 0));
    EXPECT_TRUE(NetcoreVersion(8, 9) < NetcoreVersion(8, 10));
    EXPECT_FALSE(NetcoreVersion(8, 10) < NetcoreVersion(8, 10));
}

TEST(StrUtils, SplitSubstrDigits) {
    // split needs exactly one '.' and accepts an empty part after it.
    std::string parts[2];
    EXPECT_TRUE(split("6.", parts));
    EXPECT_EQ("6", parts[0]);
    EXPECT_EQ("", parts[1]);
    EXPECT_FALSE(split("60", parts));
    EXPECT_FALSE(split("6.0.1", parts));

    // The count is clamped to the text's end, a start equal to the length gives "", and the result
    // stops at an embedded NUL, so five bytes "ab\0cd" give only "ab".
    EXPECT_EQ("cde", str_substr("abcdef", 2, 3));
    EXPECT_EQ("cdef", str_substr("abcdef", 2, std::string::npos));
    EXPECT_EQ("f", str_substr("abcdef", 5, 10));
    EXPECT_EQ("", str_substr("abc", 3, std::string::npos));
    EXPECT_EQ("ab", str_substr(std::string("ab\0cd", 5), 0, std::string::npos));

    // Only decimal digits count; empty text and a trailing space are refused.
    EXPECT_TRUE(str_is_digits("0123456789"));
    EXPECT_FALSE(str_is_digits(""));
    EXPECT_FALSE(str_is_digits("1 "));

    // Failed parses leave value at 7. "2147483648" fails as overflow, while 2147483647 parses.
    int value = 7;
    EXPECT_FALSE(try_parse_int("", value));
    EXPECT_FALSE(try_parse_int("2147483648", value));
    EXPECT_EQ(7, value);
    EXPECT_TRUE(try_parse_int("2147483647", value));
    EXPECT_EQ(2147483647, value);
}

// Shared by the plain test and the test where entry types are unknown, so both must give the same
// choice.
void check_runtime_folder_choice() {
    TempDir base;
    // Several candidates, the highest neither first nor last created, so that the choice
    // does not follow the listing order.
    for (const char* good : {"netcore6.0", "netcore2.1", "netcore8.10", "netcore8.9", "netcore7.3", "netcore3.0"}) {
        fs::create_directory(base.path / good);
        touch(base.path / good / wrap_name);
    }
    fs::create_directory(base.path / "netcore10.0");  // no wrapper: passed over
    // Names that are not runtime folders, each holding the wrapper with a higher version.
    for (const char* bad : {"netcore60", "netcore60.0.1", "net60.0", "Netcore60.0", "netcore60.", "netcore.60",
                            "netcore60.x", "netcore99999999999.0"}) {
        fs::create_directory(base.path / bad);
        touch(base.path / bad / wrap_name);
    }
    // A plain file with a version-like name is not a folder and is passed over.
    touch(base.path / "netcore70.0");  // a plain file
    TempDir elsewhere;
    touch(elsewhere.path / wrap_name);
    // The link's target holds the wrapper and its version is higher, yet it must not be chosen.
    fs::create_directory_symlink(elsewhere.path, base.path / "netcore50.0");  // links are skipped

    std::string out = "unchanged";
    // The chosen path is the base, one '/', and the folder name.
    ASSERT_TRUE(pal::get_major_netcore_path(base.str(), wrap_name, out));
    EXPECT_EQ(base.str() + "/netcore8.10", out);
    ASSERT_TRUE(pal::get_major_netcore_path(base.str() + "/", wrap_name, out));
    EXPECT_EQ(base.str() + "/netcore8.10", out);  // no doubled '/'

    // Reset, so the failures below can be shown to leave out untouched.
    out = "unchanged";
    // The three failures are no folder holding this file name, a missing base, and a base that is
    // a plain file.
    EXPECT_FALSE(pal::get_major_netcore_path(base.str(), "other.so", out));
    EXPECT_FALSE(pal::get_major_netcore_path(base.str() + "/missing", wrap_name, out));
    EXPECT_FALSE(pal::get_major_netcore_path((base.path / "netcore70.0").string(), wrap_name, out));
    EXPECT_EQ("unchanged", out);
}

TEST(RuntimeFolder, HighestVersionHoldingTheWrapper) { check_runtime_folder_choice(); }

void check_app_folder_order() {
    // Builds a folder with sub-folders, a plain file and a link, so that only the real sub-folders
    // are returned.
    TempDir base;
    for (const char* name : {"a", "easel", "b", "c"})
        fs::create_directory(base.path / name);
    touch(base.path / "file");
    TempDir elsewhere;
    fs::create_directory_symlink(elsewhere.path, base.path / "link");

    std::vector<std::string> expected;
    // Every real sub-folder except "easel" is put at the front, reversing listing order, and
    // "easel" goes last. The file and link never appear because listed_dirs drops them.
    for (const std::string& name : listed_dirs(base.path)) {
        if (name != "easel")
            expected.insert(expected.begin(), base.str() + "/" + name);
    }
    expected.push_back(base.str() + "/easel");
    // Four entries: a, b, c and easel.
    ASSERT_EQ(4u, expected.size());

    std::vector<std::string> list;
    pal::get_app_folders(base.str(), false, list);
    EXPECT_EQ(expected, list);
    list.clear();
    pal::get_app_folders(base.str() + "/", false, list);
    EXPECT_EQ(expected, list);

    // Without "easel" only the reversed sub-folders; empty or unreadable folders add nothing.
    fs::remove(base.path / "easel");
    expected.pop_back();
    list.clear();
    pal::get_app_folders(base.str(), false, list);
    EXPECT_EQ(expected, list);

    // Results are appended, so an existing entry stays. The empty "elsewhere" folder and a missing
    // folder add nothing.
    std::vector<std::string> kept = {"x"};
    pal::get_app_folders(elsewhere.str(), false, kept);
    pal::get_app_folders(base.str() + "/missing", false, kept);
    EXPECT_EQ(std::vector<std::string>{"x"}, kept);
}

TEST(AppFolders, ReverseListingOrderThenEasel) { check_app_folder_order(); }

// Entry types unknown: the scans tell folders from files and links with lstat and give the
// same answers.
TEST(FolderScans, EntryTypesUnknownToTheFileSystem) {
    // The guard clears the flag at scope end, so later tests see real entry types even if a check
    // inside fails.
    struct Unknown {
        Unknown() {
            g_report_unknown = true;
            g_unknown_served = 0;
        }
        ~Unknown() { g_report_unknown = false; }
    };
    {
        Unknown unknown;
        check_runtime_folder_choice();
        check_app_folder_order();
    }
    // listed_dirs alone rewrites only eight entries for the app folder base, so more than 20 shows
    // the host's own scans also read through the override.
    EXPECT_GT(g_unknown_served, 20);
}

// In debug mode only "<sub>/debug" folders count: b has none and is skipped, and easel's is still
// last.
TEST(AppFolders, DebugModeUsesDebugSubFolders) {
    TempDir base;
    for (const char* name : {"a/debug", "b", "easel/debug"})
        fs::create_directories(base.path / name);
    std::vector<std::string> list;
    pal::get_app_folders(base.str(), true, list);
    EXPECT_EQ((std::vector<std::string>{base.str() + "/a/debug", base.str() + "/easel/debug"}), list);
}

// With the third argument true, join drops repeats and keeps first occurrences, as join_unique
// does. An empty list gives "", and an empty element is kept, giving a leading ':'.
TEST(FolderLists, JoinAndComplete) {
    const std::vector<std::string> aba = {"a", "b", "a"};
    EXPECT_EQ("a:b:a", pal::join(aba, ':', false));
    EXPECT_EQ("a:b", pal::join(aba, ':', true));
    EXPECT_EQ("a:b", pal::join_unique(aba, ':'));
    EXPECT_EQ("a", pal::join({"a"}, ':', false));
    EXPECT_EQ("", pal::join({}, ':', false));
    EXPECT_EQ(":a", pal::join({"", "a"}, ':', false));

    // Relative entries are prefixed with the root and '/'; absolute ones are kept as given.
    EXPECT_EQ("/r/a:/b", pal::join_to_full_path("/r", {"a", "/b"}, ':'));
    EXPECT_EQ("", pal::join_to_full_path("/r", {}, ':'));

    std::vector<std::string> list = {"/a/b"};
    // Appends the folder only if the list does not already hold the exact same bytes.
    HostEnvironment::complete_app_folders(list, "/a/b");
    EXPECT_EQ(std::vector<std::string>{"/a/b"}, list);
    HostEnvironment::complete_app_folders(list, "/a/b/");  // byte-wise, no normalisation
    EXPECT_EQ((std::vector<std::string>{"/a/b", "/a/b/"}), list);
}
