// The host itself, one fresh process per scenario: the probe executable starts the host under
// an environment set here and prints what it observed; the wrapper libraries (fakes, or the
// staged stand-in on the real .NET runtime) journal every call they receive.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The parent's environment, copied into each spawned process.
extern char** environ;

namespace fs = std::filesystem;

namespace {
const char wrap_name[] = "liborlask.embed.coreclrwrap.so";
// Both variable names end in "orlask", the host name the probe passes to "instance".
const char netcore_var[] = "NETCORE_WRAPPER_NETCORE_DIR_orlask";
const char assembly_var[] = "NETCORE_WRAPPER_ASSEMBLY_DIR_orlask";
const char interop_assembly[] = "WrpInterop.Orlask.SheetVellum";
const char exchange_host[] = "Orlask.Bindery.Interop.ExchangeHost";

using Env = std::map<std::string, std::string>;

struct ProbeRun {
    int status = -1;  // exit code, or 128 + signal
    // Standard output of the child.
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string. Tests rely on this when a scenario leaves no
// journal.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Runs `exe` with `args` in a fresh process. The child's environment is this process's own,
// without any variable that steers the host or the wrappers, plus `env`.
ProbeRun spawn(const std::string& exe, const std::vector<std::string>& args, const Env& env, const fs::path& scratch,
               const std::string& cwd = std::string()) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        // Variables that steer the host, the tracing or the wrappers are dropped, so the outer
        // environment cannot change a scenario. Only the entries in env are added back.
        if (starts_with(entry, "NETCORE_WRAPPER_") || starts_with(entry, "COREHOST_TRACE=") ||
            starts_with(entry, "SVSTUB_") || starts_with(entry, "FAKEWRAP_"))
            continue;
        env_text.push_back(entry);
    }
    for (const auto& kv : env)
        env_text.push_back(kv.first + "=" + kv.second);
    // Both pointer arrays point into the strings above, which stay alive through fork and execve.
    std::vector<char*> envp;
    for (std::string& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_text = {exe};
    arg_text.insert(arg_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : arg_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Output goes to files in the scratch folder, truncated on each run, so only the last run's
    // output is kept.
    const fs::path out_path = scratch / "probe.out";
    const fs::path err_path = scratch / "probe.err";
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Setup failure exits 126 and a failed execve exits 127, two codes a probe run is not
        // expected to use.
        if (out < 0 || err < 0 || (!cwd.empty() && ::chdir(cwd.c_str()) != 0))
            ::_exit(126);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execve(exe.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ProbeRun run;
    // If fork fails, the run reports status -1 and empty output.
    if (pid < 0)
        return run;
    int status = 0;
    // The child is polled every 5 ms for up to 120 seconds. On timeout it is killed and reaped, so
    // the status becomes 128 + 9 = 137.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A normal exit keeps its code; a signal death maps to 128 + signal, for example 139 for
    // SIGSEGV.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Read only after the child is reaped, so both files are complete.
    run.out = read_file(out_path);
    run.err = read_file(err_path);
    return run;
}

// Real sub-directories of a folder as the host lists them: reverse listing order, "easel" last.
std::vector<std::string> product_folders(const std::string& base) {
    // Mirrors the host's order (links and files skipped, reverse listing order, "easel" last), so
    // expectations hold whatever order the file system lists in.
    std::vector<std::string> list;
    bool easel = false;
    DIR* dir = ::opendir(base.c_str());
    while (dir != nullptr) {
        dirent* entry = ::readdir(dir);
        if (entry == nullptr)
            break;
        std::string name = entry->d_name;
        if (name == "." || name == ".." || !fs::is_directory(fs::symlink_status(base + "/" + name)))
            continue;
        if (name == "easel")
            easel = true;
        else
            list.insert(list.begin(), base + "/" + name);
    }
    if (dir != nullptr)
        ::closedir(dir);
    if (easel)
        list.push_back(base + "/easel");
    return list;
}

// Joins with ':' and keeps repeats.
std::string join(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& item : list)
        text += (text.empty() ? "" : ":") + item;
    return text;
}

// What the probe prints for a successful "instance": the start flag, the domain value, same=1,
// then the executable, runtime folder and product folder list.
std::string started(const std::string& exe, const std::string& netcore, const std::string& product, int domain = 1) {
    return "instance: started=1 domain=" + std::to_string(domain) + " same=1\nexe: " + exe +
           "\nnetcore_dir: " + netcore + "\nproduct_dir: " + product + "\n";
}

// The fake wrapper's journal entry for initialize. The trusted assemblies are empty, and the
// product folder list appears as app paths, native-image paths and native DLL search folders
// alike.
std::string init_journal(const std::string& exe, const std::string& product, int rc) {
    return "initialize " + exe + " OrlaskCLRHostDomain 5 -> " + std::to_string(rc) +
           "\n  TRUSTED_PLATFORM_ASSEMBLIES=\n  APP_PATHS=" + product + "\n  APP_NI_PATHS=" + product +
           "\n  NATIVE_DLL_SEARCH_DIRECTORIES=" + product +
           "\n  AppDomainCompatSwitch=UseLatestBehaviorWhenTFMNotSpecified\n";
}

// A fresh start journals loading libcoreclr.so from the runtime folder, then an initialize that
// returns 0.
std::string fresh_journal(const std::string& exe, const std::string& netcore, const std::string& product) {
    return "load " + netcore + "/libcoreclr.so -> 1\n" + init_journal(exe, product, 0);
}

// Text of the initialization failure: the code in hex followed by every property passed.
std::string exception_text(const std::string& rc_hex, const std::string& exe, const std::string& product) {
    return "coreclr_initialize failed (0x" + rc_hex + ") [<APP_DOMAIN_NAME>='OrlaskCLRHostDomain',<HOST_EXE_PATH>='" +
           exe + "',<TRUSTED_PLATFORM_ASSEMBLIES>='',<APP_PATHS>='" + product + "',<APP_NI_PATHS>='" + product +
           "',<NATIVE_DLL_SEARCH_DIRECTORIES>='" + product +
           "',<AppDomainCompatSwitch>='UseLatestBehaviorWhenTFMNotSpecified']";
}

class HostScenario : public ::testing::Test {
protected:
    // Each test gets its own temporary root holding the journal, the probe's output files and any
    // folders it builds.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "svhost-XXXXXX").string();
        // The probe prints its executable path from readlink. Canonical root and probe paths make
        // the expected strings match those paths.
        root = fs::canonical(::mkdtemp(pattern.data()));
        journal = (root / "journal.txt").string();
        probe = fs::canonical(fs::path(SV_TEST_BIN_DIR) / "probe_host").string();
    }
    void TearDown() override { fs::remove_all(root); }

    // base/<version>/ holding `lib` (a test library) as the wrapper; returns the folder.
    std::string runtime(const std::string& base, const char* version, const char* lib = "libtestlib_fakewrap.so",
                        const char* as = wrap_name) {
        // Creates base/version and copies a test library into it under the wrapper's file name, or
        // under `as` when given.
        fs::path folder = root / base / version;
        fs::create_directories(folder);
        fs::copy_file(fs::path(SV_TEST_BIN_DIR) / lib, folder / as);
        return folder.string();
    }

    // A folder holding a copy of the probe and the fake wrapper; returns the folder.
    std::string exe_folder(const std::string& name) {
        // A base of "." puts the folder directly under root. It gets the fake wrapper and a probe
        // copy, so the copy's own folder can serve as the fallback runtime folder.
        std::string folder = runtime(".", name.c_str());
        folder = fs::canonical(folder).string();
        fs::copy_file(probe, fs::path(folder) / "probe_host");
        return folder;
    }

    std::string folder(const std::string& relative) {
        fs::create_directories(root / relative);
        return (root / relative).string();
    }

    // Takes env by value, adds the fake wrapper's journal path and runs the probe (or `exe`) with
    // root as scratch.
    ProbeRun run(const std::vector<std::string>& args, Env env, const std::string& exe = std::string()) {
        env["FAKEWRAP_JOURNAL"] = journal;
        return spawn(exe.empty() ? probe : exe, args, env, root);
    }

    std::string journal_text() const { return read_file(journal); }

    fs::path root;
    std::string journal;
    std::string probe;
};

TEST_F(HostScenario, BothVariablesSet) {
    const std::string netcore = runtime("rt", "netcore9.0");
    // A higher version without the wrapper must be skipped in favour of 9.0.
    folder("rt/netcore10.0");  // higher, but without the wrapper
    for (const char* sub : {"asm/a", "asm/easel", "asm/b"})
        folder(sub);
    std::ofstream(root / "asm" / "file.dll") << "x";  // the folder itself is never probed
    // Product folders are the sub-folders of asm in the host's order, followed by the runtime
    // folder.
    const std::string product = join(product_folders(folder("asm"))) + ":" + netcore;

    // The runtime base is given with a trailing '/': no doubled '/' in the folder found.
    ProbeRun r = run({"instance", "orlask", "instance", "-", "setenv", netcore_var, "/nowhere", "instance", "other",
                      "delegate", "asm", "type", "method"},
                     {{netcore_var, (root / "rt").string() + "/"}, {assembly_var, (root / "asm").string()}});
    EXPECT_EQ(0, r.status) << r.err;
    const std::string host = started(probe, netcore, product);
    // Three identical reports: once started, the host ignores a null name, a changed variable and
    // a different host name.
    EXPECT_EQ(host + host + host + "delegate: rc=0 entry=set\n", r.out);
    // One load and one initialize for all three calls, then shutdown when the probe exits.
    EXPECT_EQ(fresh_journal(probe, netcore, product) + "create_delegate asm type method -> 0\n" + "shutdown -> 0\n",
              journal_text());
}

TEST_F(HostScenario, VariablesUnsetOrEmptyUseTheExecutableFolder) {
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty variables" : "unset variables");
        // Removing the journal makes each loop pass start with an empty one.
        fs::remove(journal);
        const std::string exe_dir = exe_folder(empty ? "empty" : "unset");
        const std::string exe = exe_dir + "/probe_host";
        Env env;
        if (empty)
            env = {{netcore_var, ""}, {assembly_var, ""}};
        ProbeRun r = run({"instance", "orlask"}, env, exe);
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(started(exe, exe_dir, exe_dir), r.out);  // the folder is listed once
        EXPECT_EQ(fresh_journal(exe, exe_dir, exe_dir) + "shutdown -> 0\n", journal_text());
    }
}

TEST_F(HostScenario, RuntimeVariableWithoutVersionFolderFallsBackToTheExecutableFolder) {
    const std::string exe_dir = exe_folder("exe");
    const std::string exe = exe_dir + "/probe_host";
    // The runtime base holds no usable folder: 9.0 lacks the wrapper, 11.0 is a link, and
    // "netcore12" is not a version name. The host therefore uses the executable's folder, which
    // holds the fake wrapper.
    folder("rt/netcore9.0");  // no wrapper inside
    const std::string linked = runtime("elsewhere", "netcore11.0");
    fs::create_directory_symlink(linked, root / "rt" / "netcore11.0");  // links are skipped
    runtime("rt", "netcore12");                                         // not a version folder name
    ProbeRun r = run({"instance", "orlask"}, {{netcore_var, (root / "rt").string()}}, exe);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(started(exe, exe_dir, exe_dir), r.out);
}

TEST_F(HostScenario, MixedSettings) {
    // With no assembly variable, the product list starts with the probe's own folder.
    const std::string bin_dir = fs::path(probe).parent_path().string();
    const std::string netcore = runtime("rt", "netcore9.0");
    const std::string rt = (root / "rt").string();
    const std::string asm_dir = folder("asm");
    // Debug mode searches the release file name but loads the debug library.
    const std::string debug_netcore =
        runtime("drt", "netcore9.0", "libtestlib_fakewrap.so", "liborlask.embed.coreclrwrap.debug.so");
    // The release name holds junk, so the run only succeeds if debug mode loads the debug-named
    // library.
    std::ofstream(fs::path(debug_netcore) / wrap_name) << "not a library";
    for (const char* sub : {"dasm/a/debug", "dasm/b", "dasm/easel/debug"})
        folder(sub);
    const std::string dasm = (root / "dasm").string();

    struct Case {
        const char* name;
        std::vector<std::string> args;
        Env env;
        std::string netcore;
        std::string product;
    } cases[] = {
        {"only the runtime variable", {"instance", "orlask"}, {{netcore_var, rt}}, netcore, bin_dir + ":" + netcore},
        {"a product folder equal to netcore_dir is not repeated",
         {"instance", "orlask"},
         {{netcore_var, rt}, {assembly_var, rt}},
         netcore,
         netcore},
        {"overrides replace the search",
         {"overrides", netcore, asm_dir, "instance", "orlask"},
         {{netcore_var, "/nowhere"}},
         netcore,
         asm_dir + ":" + netcore},
        {"debug mode",
         {"debug", "instance", "orlask"},
         {{netcore_var, (root / "drt").string()}, {assembly_var, dasm}},
         debug_netcore,
         dasm + "/a/debug:" + dasm + "/easel/debug:" + debug_netcore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeRun r = run(c.args, c.env);
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(started(probe, c.netcore, c.product), r.out);
    }
}

TEST_F(HostScenario, FailedLoadIsRetriedWithTheNextCallsArguments) {
    // The wrapper file here is text, so loading it fails. The working library is copied under the
    // name "junk" and never used.
    const std::string bad = runtime("bad", "netcore9.0", "libtestlib_fakewrap.so", "junk");
    std::ofstream(fs::path(bad) / wrap_name) << "not a library";
    const std::string good = runtime("good", "netcore9.0");
    const std::string bin_dir = fs::path(probe).parent_path().string();
    // The first start fails, the variable is switched to a good base, and the second start reads
    // the environment again.
    ProbeRun r = run({"instance", "orlask", "setenv", netcore_var, (root / "good").string(), "instance", "orlask"},
                     {{netcore_var, (root / "bad").string()}});
    EXPECT_EQ(0, r.status) << r.err;
    const std::string product = bin_dir + ":" + good;
    // The failed load leaves no trace in the journal, since the fake wrapper never ran.
    EXPECT_EQ("instance: runtime_error: DynamicLibrary::load\n" + started(probe, good, product), r.out);
    EXPECT_EQ(fresh_journal(probe, good, product) + "shutdown -> 0\n", journal_text());
}

TEST_F(HostScenario, FailureAfterLoadingIsReportedAgainAndNeverShutDown) {
    const std::string bin_dir = fs::path(probe).parent_path().string();
    const std::string other = runtime("other", "netcore9.0");
    // Failures after the wrapper loaded are a missing shutdown symbol, a failed runtime load, and
    // an initialize returning -1 or 1.
    struct Case {
        const char* lib;
        Env env;
        std::string failure;
        std::string journal;  // filled below
    } cases[] = {
        {"libtestlib_fakewrap_noshutdown.so", {}, "runtime_error: No such symbol: coreclr_wrap_shutdown", ""},
        {"libtestlib_fakewrap.so", {{"FAKEWRAP_LOAD_RC", "0"}}, "runtime_error: init coreclr wap", ""},
        {"libtestlib_fakewrap.so", {{"FAKEWRAP_INIT_RC", "-1"}}, "CoreClrInitException: ", ""},
        {"libtestlib_fakewrap.so", {{"FAKEWRAP_INIT_RC", "1"}}, "CoreClrInitException: ", ""},
    };
    // Each case gets its own base (rt0 to rt3), so each library is copied into a fresh folder.
    int n = 0;
    for (Case& c : cases) {
        const std::string base = "rt" + std::to_string(n++);
        SCOPED_TRACE(c.failure + " " + base);
        fs::remove(journal);
        const std::string netcore = runtime(base, "netcore9.0", c.lib);
        const std::string product = bin_dir + ":" + netcore;
        const std::string load = "load " + netcore + "/libcoreclr.so -> ";
        // The runtime load is journaled with result 0 and nothing follows. The missing-symbol case
        // keeps an empty journal.
        if (c.env.count("FAKEWRAP_LOAD_RC"))
            c.journal = load + "0\n";
        if (c.env.count("FAKEWRAP_INIT_RC")) {
            const std::string rc = c.env["FAKEWRAP_INIT_RC"];
            // -1 is printed as its 32-bit hex pattern ffffffff, and 1 as "1".
            c.failure += exception_text(rc == "-1" ? "ffffffff" : rc, probe, product);
            c.journal = load + "1\n" + init_journal(probe, product, std::stoi(rc));
        }
        Env env = c.env;
        env[netcore_var] = (root / base).string();
        // The second call names a working runtime: the first failure is reported again,
        // also to a caller without a host name.
        ProbeRun r = run({"instance", "orlask", "setenv", netcore_var, (root / "other").string(), "unsetenv",
                          "FAKEWRAP_LOAD_RC", "unsetenv", "FAKEWRAP_INIT_RC", "instance", "orlask", "instance", "-"},
                         env);
        EXPECT_EQ(0, r.status) << r.err;
        // All three calls, including the one with a null name, get the first failure again.
        EXPECT_EQ("instance: " + c.failure + "\ninstance: " + c.failure + "\ninstance: " + c.failure + "\n", r.out);
        // The journal holds only the failed attempt: no second load and no shutdown.
        EXPECT_EQ(c.journal, journal_text());
    }
}

TEST_F(HostScenario, NullHostNameBeforeStartIsNotReady) {
    const std::string netcore = runtime("rt", "netcore9.0");
    const std::string bin_dir = fs::path(probe).parent_path().string();
    // A null name before any start fails; the named call after it still starts the host.
    ProbeRun r = run({"instance", "-", "instance", "orlask"}, {{netcore_var, (root / "rt").string()}});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("instance: logic_error: CLR Host is not ready\n" + started(probe, netcore, bin_dir + ":" + netcore),
              r.out);
}

TEST_F(HostScenario, ResidentWrapperIsOnlyAskedAboutTheDomain) {
    const std::string netcore = runtime("rt", "netcore9.0");
    const std::string product = fs::path(probe).parent_path().string() + ":" + netcore;
    // Covers the resident wrapper reporting its domain up and down.
    for (bool domain : {true, false}) {
        SCOPED_TRACE(domain ? "domain up" : "no domain");
        fs::remove(journal);
        Env env = {{netcore_var, (root / "rt").string()}};
        if (domain)
            env["FAKEWRAP_DOMAIN"] = "1";
        // "preload" loads the wrapper into the probe before the host starts, so the host finds it
        // already resident.
        ProbeRun r = run({"preload", netcore + "/" + wrap_name, "instance", "orlask", "delegate", "a", "t", "m"}, env);
        EXPECT_EQ(0, r.status) << r.err;
        // With the domain down, binding fails with this code and a null entry, and the report
        // shows domain=0.
        const std::string rc = domain ? "0" : "-2146234334";
        EXPECT_EQ("preload: ok\n" + started(probe, netcore, product, domain ? 1 : 0) + "delegate: rc=" + rc +
                      " entry=" + (domain ? "set" : "null") + "\n",
                  r.out);
        // No runtime load, no domain creation, and no shutdown at exit.
        EXPECT_EQ(
            "is_domain_initialized -> " + std::string(domain ? "1" : "0") + "\ncreate_delegate a t m -> " + rc + "\n",
            journal_text());
    }
}

TEST_F(HostScenario, GoldenTrace) {
    const std::string netcore = runtime("rt", "netcore9.0");
    const std::string bad = runtime("bad", "netcore9.0", "libtestlib_fakewrap.so", "junk");
    std::ofstream(fs::path(bad) / wrap_name) << "not a library";
    const std::string bin_dir = fs::path(probe).parent_path().string();
    const std::string product = bin_dir + ":" + netcore;
    const std::string wrap = netcore + "/" + wrap_name;
    // Trace lines common to every start attempt. They end in "\r\n", unlike the probe's own "\n"
    // lines, so both can be told apart in one output.
    const std::string start = "Initializing .NET Core host...\r\nNETCORE_DIR: '" + netcore +
                              "'\r\nPRODUCT_ASSEMBLY_DIR: '" + product + "'\r\nLoading: '" + wrap +
                              "'\r\nTry get module...\r\n";
    // Tracing is announced once per process, before the first attempt.
    const std::string head = "CLR host tracing enabled\r\n" + start;
    // A fresh start traces the load, the runtime load and domain creation. Shutdown is traced
    // after the probe's report with the code set by FAKEWRAP_SHUTDOWN_RC, here 7.
    const std::string fresh = "No existed module...\r\nwrap dll loaded\r\nLoading2: '" + netcore +
                              "/libcoreclr.so'\r\n.NET Core host ready.\r\nCreating default AppDomain...\r\n"
                              "APP_PATH: '" +
                              product + "'\r\nAPP_NI_PATHS: '" + product + "'\r\nNATIVE_DLL_SEARCH_DIRECTORIES: '" +
                              product + "'\r\nHOST_EXE_PATH: '" + probe + "'\r\nDefault AppDomain ready.\r\n" +
                              started(probe, netcore, product) +
                              "Shutdowning .NET Core host...\r\n.NET Core host is down: 7\r\n";
    // For a resident wrapper there is no second load, no domain creation and no shutdown trace.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Env env;
        std::string expected;
    } cases[] = {
        {"fresh start", {"instance", "orlask"}, {{"FAKEWRAP_SHUTDOWN_RC", "7"}}, head + fresh},
        {"resident wrapper",
         {"preload", wrap, "instance", "orlask"},
         {{"FAKEWRAP_DOMAIN", "1"}},
         "preload: ok\n" + head +
             "Using existed module...\r\nwrap dll loaded\r\n"
             ".NET Core host ready.\r\n" +
             started(probe, netcore, product)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Env env = c.env;
        env[netcore_var] = (root / "rt").string();
        env["COREHOST_TRACE"] = "1";
        ProbeRun r = run(c.args, env);
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(c.expected, r.out);
    }

    // A load failure, then a successful retry: tracing is announced once.
    const std::string bad_product = bin_dir + ":" + bad;
    ProbeRun r = run({"instance", "orlask", "setenv", netcore_var, (root / "rt").string(), "instance", "orlask"},
                     {{netcore_var, (root / "bad").string()}, {"COREHOST_TRACE", "1"}, {"FAKEWRAP_SHUTDOWN_RC", "7"}});
    EXPECT_EQ(0, r.status) << r.err;
    // The failed attempt ends with "No module..." and the path that failed, then the probe's
    // error. The retry repeats the start lines without the tracing announcement.
    EXPECT_EQ("CLR host tracing enabled\r\nInitializing .NET Core host...\r\nNETCORE_DIR: '" + bad +
                  "'\r\nPRODUCT_ASSEMBLY_DIR: '" + bad_product + "'\r\nLoading: '" + bad + "/" + wrap_name +
                  "'\r\nTry get module...\r\nNo existed module...\r\nNo module...\r\n"
                  "No: '" +
                  bad + "/" + wrap_name +
                  "'\r\n"
                  "instance: runtime_error: DynamicLibrary::load\n" +
                  start + fresh,
              r.out);
}

TEST_F(HostScenario, ExecutablePathAtTheReadlinkLimit) {
    // A path of 4095 bytes may have been cut by readlink: it counts as unreadable.
    for (size_t length : {size_t(4094), size_t(4095)}) {
        SCOPED_TRACE(length);
        fs::path dir = root / std::to_string(length);
        // Components of at most 200 bytes, each with its '/', then two to fill the gap.
        size_t needed = length - std::strlen("/probe_host") - dir.string().size();
        for (; needed > 402; needed -= 201)
            dir /= std::string(200, 'd');
        dir /= std::string(needed / 2 - 1, 'e');
        dir /= std::string(needed - needed / 2 - 1, 'f');
        fs::create_directories(dir);
        fs::path exe = dir / "probe_host";
        ASSERT_EQ(length, exe.string().size());
        fs::copy_file(probe, exe);
        ProbeRun r = run({"exe"}, {}, exe.string());
        EXPECT_EQ(0, r.status) << r.err;
        // 4094 bytes print the full path; 4095 print an empty one.
        EXPECT_EQ("exe: " + (length < 4095 ? exe.string() : std::string()) + "\n", r.out);
    }
}

// Scenarios on the real .NET runtime through the staged wrapper stand-in.
class RealRuntime : public HostScenario {
protected:
    // The real-runtime scenarios need the staged wrapper and interop assembly; without them the
    // test is skipped.
    void SetUp() override {
        HostScenario::SetUp();
        wrapper = std::string(SV_NETCORE_DIR) + "/" + wrap_name;
        const std::string interop = std::string(SV_INTEROP_DIR) + "/" + interop_assembly + ".dll";
        if (!fs::exists(wrapper) || !fs::exists(interop))
            GTEST_SKIP() << "staged wrapper or interop assembly missing (" << wrapper << ", " << interop
                         << "): run scripts/build";
    }

    // Points the runtime variable at the staged base and the staged wrapper's journal at this
    // test's file; cwd lets a test set the probe's working folder.
    ProbeRun run_real(const std::vector<std::string>& args, Env env, const std::string& cwd = "") {
        env["SVSTUB_WRAP_JOURNAL"] = journal;
        env[netcore_var] = SV_RUNTIME_BASE;
        return spawn(probe, args, env, root, cwd);
    }

    std::string wrapper;
};

TEST_F(RealRuntime, StartsBindsAndCallsAnInteropEntryPoint) {
    const std::string netcore = SV_NETCORE_DIR;
    const std::string product = join(product_folders(SV_ASSEMBLY_BASE)) + ":" + netcore;
    // Binds FreeInstance, calls it, then asks for a method the class lacks.
    ProbeRun r = run_real({"instance", "orlask", "delegate", interop_assembly, exchange_host, "FreeInstance",
                           "call-delegate", "delegate", interop_assembly, exchange_host, "NoSuchMethod"},
                          {{assembly_var, SV_ASSEMBLY_BASE}});
    EXPECT_EQ(0, r.status) << r.err;
    // COR_E_MISSINGMETHOD for a method the class does not have.
    EXPECT_EQ(started(probe, netcore, product) +
                  "delegate: rc=0 entry=set\ncall-delegate: returned\n"
                  "delegate: rc=-2146233069 entry=null\n",
              r.out);
    const std::string text = journal_text();
    // The staged wrapper may journal more after initialize, so only the start is compared, plus a
    // shutdown line somewhere.
    EXPECT_TRUE(starts_with(text, fresh_journal(probe, netcore, product))) << text;
    EXPECT_NE(std::string::npos, text.find("\nshutdown -> 0\n")) << text;
}

TEST_F(RealRuntime, RelativeProductFolderIsRefusedByTheRuntime) {
    folder("cwd/asm/sheetvellum");
    const std::string netcore = SV_NETCORE_DIR;
    // The relative folder is passed to the runtime as written, resolved against the probe's
    // working folder.
    const std::string product = "asm/sheetvellum:" + netcore;
    ProbeRun r = run_real({"instance", "orlask"}, {{assembly_var, "asm"}}, (root / "cwd").string());
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("instance: CoreClrInitException: " + exception_text("80070057", probe, product) + "\n", r.out);
    // Initialization failed, so no shutdown is journaled.
    EXPECT_EQ(std::string::npos, journal_text().find("shutdown")) << journal_text();
}

TEST_F(RealRuntime, ResidentRuntimeIsUsedButNotShutDown) {
    const std::string netcore = SV_NETCORE_DIR;
    const std::string product = join(product_folders(SV_ASSEMBLY_BASE)) + ":" + netcore;
    // "preload-start" has the probe load and initialize the runtime itself with the given paths.
    // The host then finds the domain up, uses it, and does not shut it down.
    ProbeRun r = run_real({"preload-start", wrapper, std::string(SV_INTEROP_DIR) + ":" + netcore, "instance", "orlask",
                           "delegate", interop_assembly, exchange_host, "FreeInstance", "call-delegate"},
                          {{assembly_var, SV_ASSEMBLY_BASE}});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("preload: load=1 initialize=0\n" + started(probe, netcore, product) +
                  "delegate: rc=0 entry=set\ncall-delegate: returned\n",
              r.out);
    const std::string text = journal_text();
    EXPECT_NE(std::string::npos, text.find("is_domain_initialized -> 1\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("shutdown")) << text;
}
}  // namespace
