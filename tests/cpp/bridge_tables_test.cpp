// The bridge tables bound against the real runtime and the C# stand-in. Each scenario
// runs in a forked child, since the runtime starts once per process.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "host/host_environment.h"
#include "runtime/exchange_host.h"
#include "runtime/object_host.h"

namespace {

// Runs `body` in a child process; returns what it wrote to its channel, or a
// description of how it died.
std::string in_child(const std::function<std::string()>& body) {
    // The pipe carries the body's result string to the parent. The parent reads until end of file,
    // which only comes once every write end is closed, so both processes must close the copy they
    // do not use.
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    // After fork the child has its own copy of every global, so state such as g_last_exception set
    // by the body is only seen in the child. Everything the test checks has to come back as the
    // returned string.
    pid_t pid = fork();
    if (pid == 0) {
        // The child only writes, so it drops its read end at once.
        close(fds[0]);
        std::string out;
        // An escaping exception would end the child with a nonzero status and no text. Catching it
        // here turns it into an "exception: ..." string that the test's comparison prints in full.
        try {
            out = body();
        } catch (const std::exception& e) {
            out = std::string("exception: ") + e.what();
        }
        // If the write fails, exit code 3 makes the parent append a status note, so a lost result
        // never passes as an empty string.
        if (write(fds[1], out.data(), out.size()) < 0)
            _exit(3);
        close(fds[1]);
        std::fflush(stdout);
        std::exit(0);  // static destructors run: the host shuts the runtime down
    }
    // The parent must close its own write end before reading. Otherwise read would never return 0
    // and the loop below would block forever, even after the child exits.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    // Reads in 4096-byte chunks until read returns 0 (end of file) or -1; a result of any length
    // is gathered whole.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    // The child is reaped only after the pipe is drained. Waiting first could deadlock if the
    // child blocked writing more than the pipe holds.
    waitpid(pid, &status, 0);
    // The raw wait status is appended, so a crash or a nonzero exit becomes visible in the
    // compared string. For example, _exit(3) shows as " [child status 768]" on Linux, where the
    // exit code sits in the second byte.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        out += " [child status " + std::to_string(status) + "]";
    return out;
}

// Both variable names end in "_orlask", the host name start_bridge passes. This must run before
// start_bridge creates the host, and the third argument of 1 overwrites any value inherited from
// the test's environment.
void use_staged_layout() {
    setenv("NETCORE_WRAPPER_NETCORE_DIR_orlask", SV_RUNTIME_BASE, 1);
    setenv("NETCORE_WRAPPER_ASSEMBLY_DIR_orlask", SV_ASSEMBLY_BASE, 1);
}

// The interop assembly that ExchangeHost and ObjectHost bind their entry points from; the expected
// error messages quote this name.
const char kAssembly[] = "WrpInterop.Orlask.SheetVellum";
// Assembly holding the helper entry points fetched by probe().
const char kProbeAssembly[] = "Orlask.StandIn.Probes";

// Native stand-ins for the Python-side callbacks, enough for the bridge to run.
std::string g_last_exception;
// Copies n UTF-16 units into a new heap string; n of zero or less gives an empty one. The receiver
// of the pointer owns it, which is why the tests delete every string they get back.
extern "C" void* u16_builder(const char16_t* data, int32_t n) {
    return new std::u16string(n > 0 ? std::u16string(data, size_t(n)) : std::u16string());
}
// The "str" the managed side builds: a heap u16string standing in for a Python str.
extern "C" void* str_builder(const char16_t* data, int32_t n) { return u16_builder(data, n); }
// Takes ownership of both strings, joins them as "kind: message" into g_last_exception and frees
// them; a null part contributes no text.
extern "C" void on_exception(void* kind, void* msg) {
    auto* k = static_cast<std::u16string*>(kind);
    auto* m = static_cast<std::u16string*>(msg);
    g_last_exception = std::string(k ? k->begin() : std::u16string().begin(), k ? k->end() : std::u16string().end()) +
                       ": " +
                       std::string(m ? m->begin() : std::u16string().begin(), m ? m->end() : std::u16string().end());
    delete k;
    delete m;
}
// None is handed over as a null pointer, the same value the equality check below uses for its None
// case.
extern "C" void* get_none() { return nullptr; }
// Does nothing with the pointer it gets; it fills the last two slots of g_obj_api.
extern "C" void xref(void*) {}
// Three-slot table for SetPyObjApiCallbacks: slot 0 is get_none, slots 1 and 2 are xref.
void* g_obj_api[3] = {reinterpret_cast<void*>(&get_none), reinterpret_cast<void*>(&xref),
                      reinterpret_cast<void*>(&xref)};
// Sixteen null entries shared by all nine tables below, so every callback looked up through
// SetPyStaticCallbacks or SetPyGenericCallbacks is null. The tables only need to exist for the
// bridge to start.
void* g_rows[16] = {};
void** g_tables[9] = {g_rows, g_rows, g_rows, g_rows, g_rows, g_rows, g_rows, g_rows, g_rows};

// Casts each UTF-16 unit to char, which is enough for the ASCII names and text compared here.
std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Fetches a probe entry point through the host that is already running. The call with a null host
// name only works after start_bridge; before a start the host reports that it is not ready.
template <class F>
F probe(const char* method) {
    void* fn = nullptr;
    int rc = HostEnvironment::instance(nullptr, false, nullptr, nullptr, nullptr, nullptr)
                 .try_create_delegate(kProbeAssembly, "Orlask.Bindery.Interop.StubProbes", method, &fn);
    // A nonzero code or a null pointer throws, and in_child turns that into "exception: probe not
    // bound: <method>".
    if (rc != 0 || !fn)
        throw std::runtime_error(std::string("probe not bound: ") + method);
    // F must match the managed method's signature; nothing here checks that.
    return reinterpret_cast<F>(fn);
}

// Order matters. The host is created first, then initialize binds ExchangeHost's entry points,
// then the callbacks are registered, and InitServices comes last. BindingOrderOfExchangeHost
// checks the order in which these delegates are created.
void start_bridge() {
    HostEnvironment::instance("", false, "orlask", "sheetvellum", nullptr, nullptr);
    ExchangeHost* ex = ExchangeHost::get_instance();
    // A failed binding leaves its message in error_msg. Throwing it makes the scenario return that
    // text instead of carrying on with an unbound table.
    if (!ex->initialize(kAssembly))
        throw std::runtime_error(ex->error_msg());
    ex->SetExceptionCallback(reinterpret_cast<void*>(&on_exception));
    ex->SetU16StrBuilderCallback(reinterpret_cast<void*>(&u16_builder));
    ex->SetPyStrBuilderCallback(reinterpret_cast<void*>(&str_builder));
    ex->SetPyUnraisableStrBuilderCallback(reinterpret_cast<void*>(&str_builder));
    ex->SetPyObjApiCallbacks(g_obj_api);
    ex->SetPyStaticCallbacks(g_tables);
    ex->SetPyGenericCallbacks(g_tables);
    ex->InitServices();
}

// The message names the type with its assembly, then the method, then the code as a signed
// decimal.
TEST(MissingMethodMessage, NamesTypeAssemblyMethodAndSignedCode) {
    EXPECT_EQ(missing_method_error_message(kAssembly, "Orlask.Bindery.Interop.ObjectHost", "Dispose", -1),
              "While initializing the host for the 'Orlask.Bindery.Interop.ObjectHost "
              "(Assembly=WrpInterop.Orlask.SheetVellum)' type, an error occurred - Method "
              "'Dispose' not found (error=-1)");
    // A large negative code is printed as signed decimal, not hex.
    EXPECT_NE(missing_method_error_message("a", "b", "c", -2146233069).find("(error=-2146233069)"), std::string::npos);
}

// Exercises ExchangeHost and ObjectHost calls on live objects, then checks that all handles were
// released.
TEST(BridgeTables, BindAndCallBothTablesOnTheRealRuntime) {
    std::string out = in_child([] {
        use_staged_layout();
        start_bridge();
        const ObjectHost* oh = ObjectHost::get_instance();
        if (oh->is_not_valid())
            return "ObjectHost not valid: " + oh->error_msg();
        const ExchangeHost* ex = ExchangeHost::get_instance();
        // Kind 0 makes the string "hello", kind 1 a List<object> {1, 2, 3}, and kind 2 an object
        // whose methods throw.
        auto make = probe<void* (*)(int32_t)>("MakeProbeObject");
        auto live = probe<int32_t (*)()>("LiveHandles");
        // Baseline of live handles. The final difference is 0 only if all three handles made below
        // are freed, including the type handle from GetObjType.
        int32_t before = live();

        void* list = make(1);  // List<object> {1, 2, 3}
        void* str = make(0);   // "hello"
        std::string r;
        // The name comes back as a string built by u16_builder, so it is deleted here.
        auto* tn = static_cast<std::u16string*>(ex->GetTypeName(list));
        r += narrow(*tn) + "|";
        delete tn;
        void* text = nullptr;
        // Returns a status and writes a new string through the out parameter. The expected
        // "1:hello" means status 1 with the object's text.
        int32_t ok = oh->ToStringOfObj(str, &text);
        auto* t = static_cast<std::u16string*>(text);
        r += std::to_string(ok) + ":" + (t ? narrow(*t) : "null") + "|";
        delete t;
        // Equality against itself, against another object and against None.
        struct {
            // Same layout as VariantArg as this test uses it: kind 0 with an object handle as
            // payload, or a null payload for None.
            int32_t kind;
            void* payload;
        } other{0, str};
        // The three comparisons give "100": the string equals itself, not the list, and not None.
        r += std::to_string(oh->IsEqualsOfObj(str, reinterpret_cast<VariantArg*>(&other)) != 0);
        other.payload = list;
        r += std::to_string(oh->IsEqualsOfObj(str, reinterpret_cast<VariantArg*>(&other)) != 0);
        other.payload = nullptr;
        r += std::to_string(oh->IsEqualsOfObj(str, reinterpret_cast<VariantArg*>(&other)) != 0) + "|";
        // Two hash calls on one object must agree.
        r += std::to_string(oh->GetHashOfObj(str) == oh->GetHashOfObj(str)) + "|";
        void* type = nullptr;
        // GetObjType returns 1 and hands back a new handle to the object's type, which must be
        // freed like any other handle.
        r += std::to_string(oh->GetObjType(list, &type)) + "|";
        auto* ttn = static_cast<std::u16string*>(ex->GetTypeName(type));
        r += narrow(*ttn) + "|";
        delete ttn;
        // Skipping any of these three frees would leave live() - before at a nonzero value instead
        // of 0.
        ex->FreeInstance(type);
        ex->FreeInstance(list);
        ex->FreeInstance(str);
        r += std::to_string(live() - before);
        return r;
    });
    // The first field is the runtime's full name of List<object>, including its core library's
    // identity. The type of a List is reported as System.RuntimeType.
    EXPECT_EQ(out,
              "System.Collections.Generic.List`1[[System.Object, System.Private.CoreLib, "
              "Version=10.0.0.0, Culture=neutral, PublicKeyToken=7cec85d7bea7798e]]|1:hello|100|1|1|"
              "System.RuntimeType|0");
}

// A managed exception thrown inside an ObjectHost call is delivered through on_exception instead
// of escaping into native code.
TEST(BridgeTables, ManagedFailureReachesTheExceptionCallback) {
    std::string out = in_child([] {
        use_staged_layout();
        start_bridge();
        const ObjectHost* oh = ObjectHost::get_instance();
        auto make = probe<void* (*)(int32_t)>("MakeProbeObject");
        // Kind 2 gives an object whose ToString, GetHashCode and Equals throw.
        void* thrower = make(2);  // ToString/GetHashCode/Equals throw
        // The capture is cleared before each call, so the text read afterwards belongs to that
        // call alone.
        g_last_exception.clear();
        oh->GetHashOfObj(thrower);
        std::string r = g_last_exception;
        g_last_exception.clear();
        oh->GetHashOfObj(nullptr);  // a null handle is a managed error, not a crash
        r += "|" + std::string(g_last_exception.empty() ? "none" : "reported");
        ExchangeHost::get_instance()->FreeInstance(thrower);
        return r;
    });
    // Only the word "Exception" is required, since the exact managed message is not compared.
    EXPECT_NE(out.find("Exception"), std::string::npos) << out;
    EXPECT_NE(out.find("|reported"), std::string::npos) << out;
}

// SVSTUB_WRAP_REFUSE takes "Type:Method=code" and makes the wrapper refuse that one delegate with
// that code. ExchangeHost still binds, so start_bridge succeeds and only ObjectHost turns invalid.
TEST(BridgeTables, RefusedEntryPointStopsBindingWithItsMessage) {
    std::string out = in_child([] {
        use_staged_layout();
        setenv("SVSTUB_WRAP_REFUSE", "Orlask.Bindery.Interop.ObjectHost:GetHashOfObj=-2146233069", 1);
        start_bridge();
        const ObjectHost* oh = ObjectHost::get_instance();
        // The expected "1|..." shows ObjectHost stops at the refused method and keeps the message
        // built by missing_method_error_message.
        return std::to_string(oh->is_not_valid()) + "|" + oh->error_msg();
    });
    EXPECT_EQ(out,
              "1|While initializing the host for the 'Orlask.Bindery.Interop.ObjectHost "
              "(Assembly=WrpInterop.Orlask.SheetVellum)' type, an error occurred - Method "
              "'GetHashOfObj' not found (error=-2146233069)");
}

// initialize is called directly here, since start_bridge would throw on the refusal before the
// message could be returned.
TEST(BridgeTables, ExchangeHostFailureAndTablesWithoutAStartedHost) {
    std::string out = in_child([] {
        use_staged_layout();
        setenv("SVSTUB_WRAP_REFUSE", "Orlask.Bindery.Interop.ExchangeHost:FreeInstance=-1", 1);
        HostEnvironment::instance("", false, "orlask", "sheetvellum", nullptr, nullptr);
        ExchangeHost* ex = ExchangeHost::get_instance();
        // A refused ExchangeHost entry point makes initialize return false, printed as 0, with the
        // same message format.
        std::string r = std::to_string(ex->initialize(kAssembly)) + "|" + ex->error_msg();
        return r;
    });
    EXPECT_EQ(out,
              "0|While initializing the host for the 'Orlask.Bindery.Interop.ExchangeHost "
              "(Assembly=WrpInterop.Orlask.SheetVellum)' type, an error occurred - Method "
              "'FreeInstance' not found (error=-1)");
}

// No environment is set and no host is created, so ObjectHost finds the host not ready.
TEST(BridgeTables, TableBuiltBeforeTheHostStartedIsNotValid) {
    std::string out = in_child([] {
        const ObjectHost* oh = ObjectHost::get_instance();
        return std::to_string(oh->is_not_valid()) + "|" + oh->error_msg();
    });
    EXPECT_EQ(out, "1|CLR Host is not ready");
}

TEST(BridgeTables, BindingOrderOfExchangeHost) {
    // The journal file is created in the parent so its name is fixed before the fork. The child
    // gets the name through SVSTUB_WRAP_JOURNAL, and the parent reads the file after the child has
    // exited.
    char journal[] = "/tmp/sv_journal_XXXXXX";
    int fd = mkstemp(journal);
    ASSERT_GE(fd, 0);
    // Only the name is needed; the wrapper opens the file itself.
    close(fd);
    std::string out = in_child([&] {
        use_staged_layout();
        setenv("SVSTUB_WRAP_JOURNAL", journal, 1);
        start_bridge();
        return std::string("ok");
    });
    EXPECT_EQ(out, "ok");
    FILE* f = fopen(journal, "r");
    ASSERT_TRUE(f);
    std::string order;
    char line[1024];
    // Lines such as "create_delegate <assembly> Orlask.Bindery.Interop.ExchangeHost GetTypeName ->
    // 0" give "GetTypeName,". Lines for other types, including ObjectHost, are skipped.
    while (fgets(line, sizeof line, f)) {
        std::string s(line);
        const std::string key = "Orlask.Bindery.Interop.ExchangeHost ";
        auto p = s.find(key);
        // rfind with position 0 tests whether the line starts with "create_delegate".
        if (s.rfind("create_delegate", 0) != 0 || p == std::string::npos)
            continue;
        // Takes the word after the type name, up to the next space.
        order += s.substr(p + key.size(), s.find(' ', p + key.size()) - p - key.size()) + ",";
    }
    fclose(f);
    // The parent removes the journal, since the child never knows when the test is done with it.
    unlink(journal);
    // FreeInstance is bound twice, and BoxStcTarget only after InitServices.
    EXPECT_EQ(order,
              "GetTypeName,SetExceptionCallback,SetCatchAndClearErrorCallback,"
              "SetU16StrBuilderCallback,SetPyUnraisableStrBuilderCallback,SetPyStrBuilderCallback,"
              "SetPyBytesBuilderCallback,SetPyObjApiCallbacks,SetPyStaticCallbacks,"
              "SetPyGenericCallbacks,FreePendingArgs,FreeInstance,FreeInstance,InitServices,"
              "BoxStcTarget,");
}

}  // namespace
