// Platform layer, dynamic library, tracing and the start-up exception text of the host.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "host/core_clr_init_exception.h"
#include "host/dynamic_library.h"
#include "host/host_trace.h"
#include "host/pal.nix.h"
#include "host/utils.h"
#include "tests/cpp/temp_dir.h"

namespace fs = std::filesystem;

namespace {
// Captures what is written to a file descriptor (1 or 2) while `body` runs.
template <typename Body>
std::string capture_fd(int fd, Body body) {
    // Only descriptors 1 and 2 are supported; anything other than 1 is treated as standard error.
    // Flushing first keeps text buffered before the call out of the capture.
    FILE* stream = fd == 1 ? stdout : stderr;
    std::fflush(stream);
    int pipe_fds[2];
    EXPECT_EQ(0, ::pipe(pipe_fds));
    // Keeps a duplicate of the original descriptor so it can be restored once `body` has finished.
    int saved = ::dup(fd);
    ::dup2(pipe_fds[1], fd);
    ::close(pipe_fds[1]);
    // The pipe is read only after `body` returns, so everything `body` writes must fit in the
    // pipe's buffer.
    body();
    // Flushes again so stdio-buffered text reaches the pipe before the descriptor is pointed back
    // at its original target.
    std::fflush(stream);
    ::dup2(saved, fd);
    ::close(saved);
    std::string text;
    char buffer[4096];
    ssize_t n;
    // The loop ends at end of file. That only happens because both write ends, the pipe's own and
    // the redirected descriptor, are closed by now.
    while ((n = ::read(pipe_fds[0], buffer, sizeof(buffer))) > 0)
        text.append(buffer, static_cast<size_t>(n));
    ::close(pipe_fds[0]);
    return text;
}

// A private copy of the tiny test library, so each test loads its own library.
fs::path tiny_copy(const TempDir& dir) {
    fs::path copy = dir.path / "libtiny.so";
    // With default options, `copy_file` throws if the target exists. A fresh `TempDir` per test
    // avoids that.
    fs::copy_file(fs::path(SV_TEST_BIN_DIR) / "libtestlib_tiny.so", copy);
    return copy;
}

bool resident(const fs::path& path) {
    // RTLD_NOLOAD returns a handle only for a library already mapped and never loads it. The
    // `dlclose` gives back the reference the probe took, so checking does not change residency.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        ::dlclose(handle);
    return handle != nullptr;
}
}  // namespace

TEST(PalPaths, AppendBuildDirectoryRelative) {
    struct {
        const char* path;
        const char* part;
        const char* expected;
    } appends[] = {{"", "x", "x"}, {"/a", "x", "/a/x"}, {"/a/", "x", "/a//x"}, {"a", "", "a/"}};
    for (const auto& c : appends) {
        std::string path = c.path;
        pal::path_append(path, c.part);
        EXPECT_EQ(c.expected, path) << c.path << " + " << c.part;
    }
    EXPECT_EQ("/a/b/c", pal::build_path("/a", "b", std::string("c")));
    EXPECT_EQ("libcoreclr.so", pal::build_path(std::string(), "libcoreclr.so"));

    struct {
        const char* path;
        const char* expected;
    } dirs[] = {{"python3", ""}, {"/usr/bin/python3", "/usr/bin"}, {"/x", ""}, {"", ""}, {"a/b/", "a/b"}};
    for (const auto& c : dirs)
        EXPECT_EQ(c.expected, pal::path_get_directory(c.path)) << c.path;

    EXPECT_TRUE(pal::path_is_relative(""));
    EXPECT_TRUE(pal::path_is_relative("a/b"));
    EXPECT_FALSE(pal::path_is_relative("/a"));
}

TEST(PalEnvironment, GetenvAndToInt) {
    // Starting from "stale" shows that a failed lookup clears the output string.
    std::string value = "stale";
    ::unsetenv("SV_HOST_TEST_VAR");
    EXPECT_FALSE(pal::getenv("SV_HOST_TEST_VAR", value));
    EXPECT_EQ("", value);
    value = "stale";
    ::setenv("SV_HOST_TEST_VAR", "", 1);
    // A variable set to the empty string counts as absent.
    EXPECT_FALSE(pal::getenv("SV_HOST_TEST_VAR", value));
    EXPECT_EQ("", value);
    ::setenv("SV_HOST_TEST_VAR", " v ", 1);
    EXPECT_TRUE(pal::getenv("SV_HOST_TEST_VAR", value));
    EXPECT_EQ(" v ", value);
    ::unsetenv("SV_HOST_TEST_VAR");

    struct {
        const char* text;
        int expected;
    } ints[] = {{"42", 42}, {" 7x", 7},        {"3abc", 3},
                {"abc", 0}, {"", 0},           {"-1", -1},
                {"+5", 5},  {"4294967297", 1}, {"2147483648", -2147483647 - 1}};
    for (const auto& c : ints)
        EXPECT_EQ(c.expected, pal::to_int(c.text)) << "'" << c.text << "'";
}

TEST(PalFiles, FileExistsAndEntryPointExe) {
    TempDir dir;
    std::ofstream(dir.path / "file") << "x";
    EXPECT_TRUE(pal::is_file_exists((dir.path / "file").string()));
    EXPECT_TRUE(pal::is_file_exists(dir.path.string()));  // a readable directory counts
    EXPECT_FALSE(pal::is_file_exists((dir.path / "missing").string()));

    // The entry point is the target of /proc/self/exe.
    EXPECT_EQ(fs::read_symlink("/proc/self/exe").string(), pal::get_entry_point_exe());
}

TEST(DynamicLibraryTest, FreshLoadFreeAndLoadFailure) {
    TempDir dir;
    fs::path path = tiny_copy(dir);
    {
        DynamicLibrary library;
        // The copy lives in a fresh directory and has never been mapped, so this load is the
        // first.
        ASSERT_TRUE(DynamicLibrary::try_load(path.string(), "libtiny.so", library));
        EXPECT_TRUE(library.is_first_load());
        auto answer = reinterpret_cast<int (*)()>(pal::get_symbol(library.native_handle(), "sv_tiny_answer"));
        ASSERT_NE(nullptr, answer);
        EXPECT_EQ(42, answer());
        EXPECT_EQ(nullptr, pal::get_symbol(library.native_handle(), "no_such_symbol"));
        EXPECT_TRUE(library.free());
        EXPECT_FALSE(library.is_loaded());
        // After `free` the library is fully unmapped. A second `free` returns false because no
        // handle is held any more.
        EXPECT_FALSE(resident(path));
        EXPECT_FALSE(library.free());
    }
    try {
        DynamicLibrary::load((dir.path / "missing.so").string(), "missing.so");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The failure message is exactly the function name, with no path or dlerror text.
        EXPECT_STREQ("DynamicLibrary::load", e.what());
    }
    // A file that is not a library is neither resident nor loadable.
    std::ofstream(dir.path / "junk.so") << "not a library";
    DynamicLibrary junk;
    EXPECT_FALSE(DynamicLibrary::try_load((dir.path / "junk.so").string(), "junk.so", junk));
    EXPECT_FALSE(junk.is_loaded());
}

TEST(DynamicLibraryTest, ResidentLibraryIsNotFirstLoad) {
    TempDir dir;
    fs::path path = tiny_copy(dir);
    // This second holder keeps a reference, so the wrapper sees the library as already resident.
    void* other = ::dlopen(path.c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, other);
    {
        DynamicLibrary library = DynamicLibrary::load(path.string(), "libtiny.so");
        EXPECT_TRUE(library.is_loaded());
        EXPECT_FALSE(library.is_first_load());
    }
    // The wrapper's destructor released only its own reference.
    EXPECT_TRUE(resident(path));  // the other holder keeps it
    ::dlclose(other);
    EXPECT_FALSE(resident(path));
}

TEST(DynamicLibraryTest, CanFreeFalseKeepsTheLibraryMapped) {
    TempDir dir;
    fs::path path = tiny_copy(dir);
    {
        DynamicLibrary library = DynamicLibrary::load(path.string(), "libtiny.so");
        library.set_can_free(false);
        // With freeing disabled, the destructor also leaves the library mapped, as checked just
        // below.
        EXPECT_TRUE(library.free());  // a handle was held, though it stays open
        EXPECT_TRUE(library.is_loaded());
    }
    EXPECT_TRUE(resident(path));
}

TEST(DynamicLibraryTest, MoveSemantics) {
    TempDir dir;
    fs::path path = tiny_copy(dir);
    {
        DynamicLibrary source = DynamicLibrary::load(path.string(), "libtiny.so");
        source.set_can_free(false);
        DynamicLibrary moved(std::move(source));  // the new object may free again
        EXPECT_FALSE(source.is_loaded());
        EXPECT_TRUE(moved.is_loaded());
        EXPECT_TRUE(moved.is_first_load());
    }
    EXPECT_FALSE(resident(path));
    {
        DynamicLibrary target;
        target.set_can_free(false);
        target = DynamicLibrary::load(path.string(), "libtiny.so");  // keeps its own flag
        EXPECT_TRUE(target.is_first_load());
    }
    EXPECT_TRUE(resident(path));
}

TEST(Trace, CorehostTraceValues) {
    // Each line ends in "\r\n". The first line is printed by `initialize` when tracing turns on.
    const std::string all_lines = "CLR host tracing enabled\r\ninfo 1\r\nverbose 'x'\r\nwarning\r\n";
    struct {
        const char* value;
        bool on;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false},   {"-1", false}, {"abc", false},
                 {"1", true},      {"2", true}, {"3abc", true}, {" 7x", true}, {"4294967297", true}};
    for (const auto& c : cases) {
        // Resetting before each case keeps the previous case's state from leaking in.
        trace::disable();
        if (c.value == nullptr)
            ::unsetenv("COREHOST_TRACE");
        else
            ::setenv("COREHOST_TRACE", c.value, 1);
        std::string out = capture_fd(1, [] {
            trace::initialize();
            trace::info("info %d", 1);
            trace::verbose("verbose '%s'", "x");
            trace::warning("warning");
        });
        EXPECT_EQ(c.on ? all_lines : std::string(), out) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(c.on, trace::is_enabled());
    }

    // Once on, tracing stays on whatever the variable says later.
    ::setenv("COREHOST_TRACE", "0", 1);
    // The last case left tracing on. Setting "0" does not turn it off, and no banner is printed
    // again.
    std::string again = capture_fd(1, [] {
        trace::initialize();
        trace::info("still");
    });
    EXPECT_EQ("still\r\n", again);

    // Errors always go to standard error.
    trace::disable();
    // This is captured on descriptor 2 and appears even after `disable`.
    std::string err = capture_fd(2, [] { trace::error("error %d", 5); });
    EXPECT_EQ("error 5\r\n", err);
    ::unsetenv("COREHOST_TRACE");
}

TEST(CoreClrInitExceptionTest, MessageText) {
    const char* keys[] = {"TRUSTED_PLATFORM_ASSEMBLIES", "APP_PATHS", "APP_NI_PATHS", "NATIVE_DLL_SEARCH_DIRECTORIES",
                          "AppDomainCompatSwitch"};
    const char* values[] = {"", "/p:/n", "/p:/n", "/p:/n", "UseLatestBehaviorWhenTFMNotSpecified"};
    const std::string properties =
        ",<TRUSTED_PLATFORM_ASSEMBLIES>=''"
        ",<APP_PATHS>='/p:/n',<APP_NI_PATHS>='/p:/n',<NATIVE_DLL_SEARCH_DIRECTORIES>='/p:/n'"
        ",<AppDomainCompatSwitch>='UseLatestBehaviorWhenTFMNotSpecified']";
    struct {
        int32_t code;
        const char* hex;
    } codes[] = {{-1, "ffffffff"}, {1, "1"}, {static_cast<int32_t>(0x80070057), "80070057"}, {0x1a0, "1a0"}};
    for (const auto& c : codes) {
        CoreClrInitException e(c.code, "/usr/bin/python3", "OrlaskCLRHostDomain", 5, keys, values);
        // Reading `what()` through a base reference checks that the text comes from the virtual
        // override.
        const std::exception& base = e;
        // The app domain name comes first, then the host exe path, then the properties in the
        // order given. Empty values print as ''.
        EXPECT_EQ(std::string("coreclr_initialize failed (0x") + c.hex +
                      ") [<APP_DOMAIN_NAME>='OrlaskCLRHostDomain',<HOST_EXE_PATH>='/usr/bin/python3'" + properties,
                  base.what());
    }
    // With zero properties and null arrays, the list closes right after the host exe path.
    CoreClrInitException none(2, "e", "d", 0, nullptr, nullptr);
    EXPECT_STREQ("coreclr_initialize failed (0x2) [<APP_DOMAIN_NAME>='d',<HOST_EXE_PATH>='e']", none.what());
}
