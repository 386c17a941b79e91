// The stand-in CoreCLR wrapper library and the C# interop stand-in, driven directly
// (without the host) against the real runtime. The runtime starts once per process, so
// every scenario runs in a forked child; a failed check prints its line to stderr and
// ends the child with a non-zero code.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// clang-format off
#define CHECK(c)                                                                   \
  do {                                                                             \
    if (!(c)) {                                                                    \
      std::fprintf(stderr, "CHECK failed at line %d: %s\n", __LINE__, #c);         \
      _exit(3);                                                                    \
    }                                                                              \
  } while (0)
// Each operand is evaluated exactly once into a local, and both are printed as long long, so the
// message shows integer values. A failure ends the child with code 3 through _exit, which skips
// atexit handlers and static destructors.
#define CHECK_EQ(a, b)                                                             \
  do {                                                                             \
    auto va_ = (a);                                                                \
    auto vb_ = (b);                                                                \
    if (!(va_ == vb_)) {                                                           \
      std::fprintf(stderr, "CHECK_EQ failed at line %d: %s == %s (%lld vs %lld)\n", \
                   __LINE__, #a, #b, (long long)va_, (long long)vb_);              \
      _exit(3);                                                                    \
    }                                                                              \
  } while (0)
// Both sides become std::string first, so a const char* and a std::string are compared by their
// content, not by address.
#define CHECK_STR(a, b)                                                            \
  do {                                                                             \
    std::string va_ = (a), vb_ = (b);                                              \
    if (va_ != vb_) {                                                              \
      std::fprintf(stderr, "CHECK_STR failed at line %d: '%s' vs '%s'\n", __LINE__, \
                   va_.c_str(), vb_.c_str());                                      \
      _exit(3);                                                                    \
    }                                                                              \
  } while (0)
// rfind with position 0 can only match at the start, so this is a prefix test used where only the
// leading words of a message are checked.
#define CHECK_PREFIX(a, prefix)                                                    \
  do {                                                                             \
    std::string va_ = (a);                                                         \
    if (va_.rfind(prefix, 0) != 0) {                                               \
      std::fprintf(stderr, "CHECK_PREFIX failed at line %d: '%s' vs '%s...'\n",     \
                   __LINE__, va_.c_str(), prefix);                                 \
      _exit(3);                                                                    \
    }                                                                              \
  } while (0)
// clang-format on

const char kAssembly[] = "WrpInterop.Orlask.SheetVellum";
// The probe types live in this separate assembly; Wrapper::bind picks it for any type name
// containing "Probes".
const char kProbeAssembly[] = "Orlask.StandIn.Probes";
const char kExchange[] = "Orlask.Bindery.Interop.ExchangeHost";
const char kObject[] = "Orlask.Bindery.Interop.ObjectHost";
const char kProbes[] = "Orlask.Bindery.Interop.StubProbes";
// The code returned by every refused create_delegate and by a second start; in the wrapper's
// journal it appears as its signed decimal, -2146234334.
constexpr int kNoDomain = static_cast<int>(0x80131022u);

// SV_NETCORE_DIR and SV_INTEROP_DIR come from the build; kNetcore holds both libcoreclr.so and the
// wrapper library.
const std::string kNetcore = SV_NETCORE_DIR;
// A colon-separated list with the interop folder first, passed as APP_PATHS, APP_NI_PATHS and
// NATIVE_DLL_SEARCH_DIRECTORIES.
const std::string kProduct = std::string(SV_INTEROP_DIR) + ":" + SV_NETCORE_DIR;
// The five property keys, paired by index with the values in Wrapper::start; the count 5 passed to
// initialize must match both arrays.
const char* kKeys[] = {"TRUSTED_PLATFORM_ASSEMBLIES", "APP_PATHS", "APP_NI_PATHS", "NATIVE_DLL_SEARCH_DIRECTORIES",
                       "AppDomainCompatSwitch"};

// Entry points of the wrapper library, filled by open_wrapper; every scenario calls through these
// pointers rather than linking the library.
struct Wrapper {
    int (*load)(const char*);
    int (*initialize)(const char*, const char*, int, const char**, const char**);
    int (*create_delegate)(const char*, const char*, const char*, void**);
    int (*is_domain_initialized)();
    int (*shutdown)();

    // TRUSTED_PLATFORM_ASSEMBLIES gets an empty value, and the executable path and domain name are
    // fixed text that SwitchesAndJournal expects verbatim in the journal.
    int start() const {
        const char* values[] = {"", kProduct.c_str(), kProduct.c_str(), kProduct.c_str(),
                                "UseLatestBehaviorWhenTFMNotSpecified"};
        return initialize("/usr/bin/python3", "OrlaskCLRHostDomain", 5, kKeys, values);
    }
    template <class F>
    F bind(const char* type, const char* method) const {
        void* p = nullptr;
        // StubProbes is the only type bound here whose name contains "Probes", so it alone is
        // looked up in kProbeAssembly, while ExchangeHost and ObjectHost go to kAssembly.
        int rc = create_delegate(std::strstr(type, "Probes") ? kProbeAssembly : kAssembly, type, method, &p);
        if (rc != 0 || !p) {
            std::fprintf(stderr, "binding %s.%s failed: %d\n", type, method, rc);
            // Exit code 4 separates a binding failure from a failed check (3) when the child's
            // status is read.
            _exit(4);
        }
        return reinterpret_cast<F>(p);
    }
};

Wrapper open_wrapper() {
    std::string path = kNetcore + "/liborlask.embed.coreclrwrap.so";
    // RTLD_NOW resolves every symbol at load time, so a broken library fails here rather than at
    // the first call; the handle stays open for the life of the child.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        // Code 5: the library itself could not be opened.
        _exit(5);
    }
    Wrapper w;
    w.load = reinterpret_cast<decltype(w.load)>(dlsym(lib, "coreclr_wrap_load"));
    w.initialize = reinterpret_cast<decltype(w.initialize)>(dlsym(lib, "coreclr_wrap_initialize"));
    w.create_delegate = reinterpret_cast<decltype(w.create_delegate)>(dlsym(lib, "coreclr_wrap_create_delegate"));
    w.is_domain_initialized =
        reinterpret_cast<decltype(w.is_domain_initialized)>(dlsym(lib, "coreclr_wrap_is_domain_initialized"));
    w.shutdown = reinterpret_cast<decltype(w.shutdown)>(dlsym(lib, "coreclr_wrap_shutdown"));
    // All five symbols must resolve before any scenario uses them.
    CHECK(w.load && w.initialize && w.create_delegate && w.is_domain_initialized && w.shutdown);
    return w;
}

std::string libcoreclr() { return kNetcore + "/libcoreclr.so"; }

// ---- Native stand-ins for the module's callbacks. A "Python object" here is a heap
// std::u16string; None is a sentinel.
struct StrView {
    // Number of code units; -1 together with null data stands for the null string, which
    // EchoString answers with None.
    int32_t length;
    // Bytes per code unit: 1, 2 and 4 are accepted, while 3 makes EchoString raise
    // ArgumentException.
    int32_t width;
    const void* data;
};
// Argument record for IsEqualsOfStc: kind 1 carries a managed handle in payload, and kind 0 with
// no payload compares unequal.
struct Variant {
    int32_t kind;
    void* payload;
};
// Only its address matters: cb_none hands it out as None and cb_decref never deletes it.
char g_none;
std::vector<std::string> g_raised;  // "kind: message" per exception callback
std::u16string g_pending_error;     // text that catch-and-clear hands out
// Counts every decref call, None and null included, so a check can see how many releases the
// managed side made.
int g_decrefs = 0;

// Each UTF-16 unit is cast to char, so only ASCII text comes through unchanged; a null object
// reads as "<unknown>".
std::string narrow(const std::u16string* s) { return s ? std::string(s->begin(), s->end()) : std::string("<unknown>"); }
// Copies n units into a new heap string that the receiver owns, released later by take_str,
// cb_decref or cb_exception.
extern "C" void* cb_str(const char16_t* p, int32_t n) { return new std::u16string(p, size_t(n)); }
// Takes ownership of both strings: records "kind: message" in g_raised, then deletes them.
extern "C" void cb_exception(void* kind, void* msg) {
    auto* k = static_cast<std::u16string*>(kind);
    auto* m = static_cast<std::u16string*>(msg);
    g_raised.push_back(narrow(k) + ": " + narrow(m));
    delete k;
    delete m;
}
extern "C" void* cb_none() { return &g_none; }
extern "C" void cb_incref(void*) {}
extern "C" void cb_decref(void* o) {
    ++g_decrefs;
    if (o && o != &g_none)
        delete static_cast<std::u16string*>(o);
}
// Returns -1 and leaves out and view untouched when nothing is pending. Otherwise it hands out a
// new string whose view points into its own buffer, so the view stays valid until that string is
// released through cb_decref. It also clears the pending text, so a second call returns -1.
extern "C" int32_t cb_catch_and_clear(void** out, StrView* view) {
    if (g_pending_error.empty())
        return -1;
    auto* text = new std::u16string(g_pending_error);
    g_pending_error.clear();
    view->length = int32_t(text->size());
    view->width = 2;
    view->data = text->data();
    *out = text;
    return 0;
}
// The order none, incref, decref matches the indices 0, 1 and 2 at which the module's own object
// API table is read.
void* g_obj_api[3] = {reinterpret_cast<void*>(&cb_none), reinterpret_cast<void*>(&cb_incref),
                      reinterpret_cast<void*>(&cb_decref)};
// Nine tables of fourteen slots and two of one slot; g_static and g_generic hold pointers to these
// rows, the shape registered below.
void* g_rows[9][14];
void** g_static[9];
void* g_generic_rows[2][1];
void** g_generic[2];

// Registers the callbacks in the module's order, then InitServices.
void register_callbacks(const Wrapper& w) {
    using set_fn = void (*)(void*);
    // Each slot gets the distinct value 0x1000*(t+1)+r, so StaticRow's answer can be compared to
    // one exact slot; for example, table 8 row 12 holds 0x900C.
    for (int t = 0; t < 9; ++t) {
        g_static[t] = g_rows[t];
        for (int r = 0; r < 14; ++r)
            g_rows[t][r] = reinterpret_cast<void*>(uintptr_t(0x1000 * (t + 1) + r));
    }
    // Generic rows hold 0x9000 + t; for example, table 1 holds 0x9001.
    for (int t = 0; t < 2; ++t) {
        g_generic[t] = g_generic_rows[t];
        g_generic_rows[t][0] = reinterpret_cast<void*>(uintptr_t(0x9000 + t));
    }
    // This order is checked against the managed journal in StartsRuntimeAndServesTheBridge;
    // InitServices comes last, after every callback is set.
    w.bind<set_fn>(kExchange, "SetExceptionCallback")(reinterpret_cast<void*>(&cb_exception));
    w.bind<set_fn>(kExchange, "SetCatchAndClearErrorCallback")(reinterpret_cast<void*>(&cb_catch_and_clear));
    w.bind<set_fn>(kExchange, "SetU16StrBuilderCallback")(reinterpret_cast<void*>(&cb_str));
    w.bind<set_fn>(kExchange, "SetPyStrBuilderCallback")(reinterpret_cast<void*>(&cb_str));
    w.bind<set_fn>(kExchange, "SetPyUnraisableStrBuilderCallback")(reinterpret_cast<void*>(&cb_str));
    w.bind<set_fn>(kExchange, "SetPyObjApiCallbacks")(g_obj_api);
    w.bind<set_fn>(kExchange, "SetPyStaticCallbacks")(g_static);
    w.bind<set_fn>(kExchange, "SetPyGenericCallbacks")(g_generic);
    w.bind<set_fn>(kExchange, "SetPyBytesBuilderCallback")(reinterpret_cast<void*>(&cb_str));
    w.bind<void (*)()>(kExchange, "InitServices")();
}

// Takes the single exception reported since the last call ("" when none).
std::string take_raised() {
    // An empty string means nothing was raised.
    if (g_raised.empty())
        return "";
    std::string r = g_raised.back();
    // More than one report gets a "several: " prefix, so an exact comparison fails when extra
    // exceptions slipped in; the list is emptied either way.
    if (g_raised.size() != 1)
        r = "several: " + r;
    g_raised.clear();
    return r;
}

// Text of a returned "Python str", released.
std::string take_str(void* obj) {
    // Only for objects built by cb_str; it deletes the object, so the pointer must not be used
    // afterwards.
    std::string s = narrow(static_cast<std::u16string*>(obj));
    delete static_cast<std::u16string*>(obj);
    return s;
}

// ---- Child process plumbing.
std::string temp_dir() {
    // mkdtemp fills in the XXXXXX in place; on failure the journal goes straight into /tmp.
    char tmpl[] = "/tmp/sv_standin_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "/tmp";
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    // A missing journal yields no lines, which then fails the comparison rather than crashing.
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void remove_dir(const std::string& dir, const std::string& file) {
    // rmdir only removes an empty folder, so it succeeds only when the journal was the folder's
    // sole file.
    std::remove(file.c_str());
    rmdir(dir.c_str());
}

std::string join(const std::vector<std::string>& lines) {
    std::ostringstream o;
    // Every line ends in a newline, so expected text must end in one too.
    for (const auto& l : lines)
        o << l << "\n";
    return o.str();
}

// ---- Scenarios, each run in a forked child.

[[noreturn]] void refuses_until_loaded() {
    Wrapper w = open_wrapper();
    // out starts at a recognizable value, so a refusal that wrote to it would be caught.
    void* sentinel = reinterpret_cast<void*>(0x1234);
    void* out = sentinel;
    CHECK_EQ(w.is_domain_initialized(), 0);
    CHECK_EQ(w.create_delegate(kProbeAssembly, kProbes, "LiveHandles", &out), kNoDomain);
    CHECK(out == sentinel);
    // Before load, start fails with some non-zero code; its exact value is not checked.
    CHECK(w.start() != 0);  // not loaded
    // -1: there is nothing to shut down.
    CHECK_EQ(w.shutdown(), -1);
    // load reports failure as 0 for a bad path, for null, and when SVSTUB_WRAP_FAIL_LOAD forces
    // it.
    CHECK_EQ(w.load("/nonexistent/libcoreclr.so"), 0);
    CHECK_EQ(w.load(nullptr), 0);
    setenv("SVSTUB_WRAP_FAIL_LOAD", "1", 1);
    CHECK_EQ(w.load(libcoreclr().c_str()), 0);
    unsetenv("SVSTUB_WRAP_FAIL_LOAD");
    // Once loaded, a repeat load still reports success.
    CHECK(w.load(libcoreclr().c_str()) != 0);
    CHECK(w.load(libcoreclr().c_str()) != 0);  // idempotent
    // Loaded but not initialised still counts as no domain.
    CHECK_EQ(w.create_delegate(kProbeAssembly, kProbes, "LiveHandles", &out), kNoDomain);
    CHECK(out == sentinel);
    _exit(0);
}

[[noreturn]] void starts_and_serves(const std::string& journal) {
    // Set before anything is loaded.
    setenv("SVSTUB_MANAGED_JOURNAL", journal.c_str(), 1);
    setenv("LC_ALL", "C", 1);  // the invariant culture, for the decimal's text
    Wrapper w = open_wrapper();
    CHECK(w.load(libcoreclr().c_str()) != 0);
    CHECK_EQ(w.start(), 0);
    CHECK_EQ(w.is_domain_initialized(), 1);
    // A second start gets the same code as a missing domain and leaves the first domain up.
    CHECK_EQ(w.start(), kNoDomain);  // once per process
    CHECK_EQ(w.is_domain_initialized(), 1);

    // CoreCLR's own codes pass through unchanged.
    void* p = nullptr;
    // A failed lookup returns CoreCLR's HRESULT as a signed int, so each unsigned constant is cast
    // before comparing.
    CHECK_EQ(w.create_delegate(kAssembly, kObject, "NoSuchMethod", &p),
             static_cast<int>(0x80131513u));  // COR_E_MISSINGMETHOD
    CHECK_EQ(w.create_delegate(kAssembly, "Orlask.Bindery.Interop.NoSuchType", "X", &p),
             static_cast<int>(0x80131522u));  // COR_E_TYPELOAD
    CHECK_EQ(w.create_delegate("No.Such.Assembly", kObject, "Dispose", &p),
             static_cast<int>(0x80070002u));  // file not found

    // Registration comes before the first bound call that raises or returns a string, since those
    // go through the callbacks set here.
    register_callbacks(w);
    auto live = w.bind<int (*)()>(kProbes, "LiveHandles");
    auto bad = w.bind<int (*)()>(kProbes, "BadFrees");
    auto nulls = w.bind<int (*)()>(kProbes, "NullFrees");
    auto make = w.bind<void* (*)(int)>(kProbes, "MakeProbeObject");
    auto free_instance = w.bind<void (*)(void*)>(kExchange, "FreeInstance");

    // Handles: ids never reused, bad and null frees counted, never thrown.
    std::vector<void*> hs;
    // Kinds 0 to 8 each make one probe object. Below, 0 is a string, 2 throws from ToString and
    // GetHashCode, 3 hashes to -1, 4 is disposable, 5 is a struct, 6 is an Int32, 7 returns null
    // from ToString and 8 is a decimal.
    for (int kind = 0; kind <= 8; ++kind)
        hs.push_back(make(kind));
    for (void* h : hs)
        CHECK(h != nullptr);
    CHECK_EQ(live(), 9);
    // An unknown kind yields null and raises, and it uses up no handle id, as the journal's id 12
    // below shows.
    CHECK(make(99) == nullptr);
    CHECK_PREFIX(take_raised(), "System.ArgumentOutOfRangeException: Unkno");
    // Worked count: ids run from 1 to 9 for hs, so hs[1] is id 2. The first free succeeds, while
    // the repeat and 0x7fffffff are bad and null is counted apart. That leaves 9 - 1 = 8 live, 2
    // bad and 1 null.
    free_instance(hs[1]);
    free_instance(hs[1]);
    free_instance(reinterpret_cast<void*>(uintptr_t(0x7fffffff)));
    free_instance(nullptr);
    CHECK_EQ(live(), 8);
    CHECK_EQ(bad(), 2);
    CHECK_EQ(nulls(), 1);
    // A fresh object gets id 10, not the freed 2.
    void* again = make(1);
    CHECK(again != hs[1]);
    CHECK_STR(take_raised(), "");

    // ObjectHost against real .NET behaviour.
    auto to_string = w.bind<int (*)(void*, void**)>(kObject, "ToStringOfObj");
    auto hash = w.bind<int (*)(void*)>(kObject, "GetHashOfObj");
    auto equals = w.bind<uint8_t (*)(void*, Variant*)>(kObject, "IsEqualsOfStc");
    auto obj_type = w.bind<int (*)(void*, void**)>(kObject, "GetObjType");
    auto dispose = w.bind<int (*)(void*)>(kObject, "Dispose");
    auto type_name = w.bind<void* (*)(void*)>(kExchange, "GetTypeName");
    auto box = w.bind<void* (*)(void*)>(kExchange, "BoxStcTarget");
    auto disposed = w.bind<int (*)(void*)>(kProbes, "IsDisposed");

    void* out = nullptr;
    // Returns 1 with a str in out, or 0; the 0 cases differ only in whether an exception was
    // raised.
    CHECK_EQ(to_string(hs[0], &out), 1);
    CHECK_STR(take_str(out), "hello");
    CHECK_EQ(to_string(hs[8], &out), 1);
    CHECK_STR(take_str(out), "12.50");    // System.Decimal keeps its scale
    CHECK_EQ(to_string(hs[7], &out), 0);  // ToString gave null: nothing, no error
    CHECK_STR(take_raised(), "");
    CHECK_EQ(to_string(hs[2], &out), 0);
    CHECK_STR(take_raised(), "System.InvalidOperationException: ToString probe failure");
    CHECK_EQ(to_string(nullptr, &out), 0);
    CHECK_PREFIX(take_raised(), "System.ArgumentNullException: ");
    // -1 is a legitimate hash here, told apart from a failure only because nothing was raised.
    CHECK_EQ(hash(hs[3]), -1);
    CHECK_STR(take_raised(), "");
    hash(hs[2]);
    CHECK_STR(take_raised(), "System.InvalidOperationException: GetHashCode probe failure");

    // The boxed copy is id 11, a new handle that compares equal by value.
    void* boxed = box(hs[5]);  // a copy of the ProbePoint struct
    CHECK(boxed != nullptr && boxed != hs[5]);
    Variant other{1, boxed};
    CHECK_EQ(equals(hs[5], &other), 1);
    Variant none{0, nullptr};
    CHECK_EQ(equals(hs[5], &none), 0);
    CHECK_STR(take_raised(), "");

    // out receives id 12, a handle to the System.Type, whose own type is System.RuntimeType;
    // freeing it below gives the journal's "FreeInstance 12 ok".
    CHECK_EQ(obj_type(hs[6], &out), 1);
    CHECK_STR(take_str(type_name(out)), "System.RuntimeType");
    CHECK_STR(take_str(type_name(hs[6])), "System.Int32");
    CHECK_STR(take_str(type_name(hs[5])), "Orlask.Bindery.Interop.ProbePoint");
    free_instance(out);

    CHECK_EQ(disposed(hs[4]), 0);
    CHECK_EQ(dispose(hs[4]), 1);
    CHECK_EQ(disposed(hs[4]), 1);
    // Dispose on a non-IDisposable object returns 0 and raises InvalidCastException.
    CHECK_EQ(dispose(hs[0]), 0);  // a string is not IDisposable
    CHECK_PREFIX(take_raised(), "System.InvalidCastException: Un");

    // Strings in every storage width, errors raised and taken over.
    auto echo = w.bind<int (*)(StrView*, void**)>(kProbes, "EchoString");
    auto raise = w.bind<void (*)(StrView*)>(kProbes, "RaiseProbe");
    auto take_error = w.bind<int (*)(void**)>(kProbes, "TakePyError");
    // The same text, "c" plus one non-ASCII character, at widths 1, 2 and 4; U+1F600 comes back as
    // a surrogate pair in the UTF-16 result.
    const uint8_t latin1[] = {'c', 0xE9};
    const char16_t ucs2[] = {u'c', 0x20AC};
    const char32_t ucs4[] = {U'c', 0x1F600};
    StrView v1{2, 1, latin1}, v2{2, 2, ucs2}, v4{2, 4, ucs4}, vnull{-1, 0, nullptr};
    CHECK_EQ(echo(&v1, &out), 1);
    CHECK(*static_cast<std::u16string*>(out) == u"c\u00e9");
    delete static_cast<std::u16string*>(out);
    CHECK_EQ(echo(&v2, &out), 1);
    CHECK(*static_cast<std::u16string*>(out) == u"c\u20ac");
    delete static_cast<std::u16string*>(out);
    CHECK_EQ(echo(&v4, &out), 1);
    CHECK(*static_cast<std::u16string*>(out) == u"c\U0001F600");
    delete static_cast<std::u16string*>(out);
    // Echoing the null string returns 2 and the None from cb_none instead of a str.
    CHECK_EQ(echo(&vnull, &out), 2);
    CHECK(out == &g_none);
    StrView bad_width{1, 3, latin1};
    CHECK_EQ(echo(&bad_width, &out), 0);
    CHECK_STR(take_raised(), "System.ArgumentException: Invalid string width 3.");

    const char16_t boom[] = u"boom";
    // The length of 4 counts units without the terminator.
    StrView vboom{4, 2, boom};
    raise(&vboom);
    CHECK_STR(take_raised(), "System.InvalidOperationException: boom");
    CHECK_EQ(take_error(&out), 0);  // nothing pending
    // Now cb_catch_and_clear has text to hand out, so take_error returns 1 with a str built from
    // it.
    g_pending_error = u"Traceback...\nZeroDivisionError: division by zero\n";
    int decrefs = g_decrefs;
    CHECK_EQ(take_error(&out), 1);
    CHECK_STR(take_str(out), "Traceback...\nZeroDivisionError: division by zero\n");
    // The text object cb_catch_and_clear created went back through cb_decref exactly once; out is
    // a separate string, deleted by take_str.
    CHECK_EQ(g_decrefs, decrefs + 1);  // the handed-out text was released

    // Tables are stored as given.
    auto static_row = w.bind<void* (*)(int, int)>(kProbes, "StaticRow");
    auto generic_row = w.bind<void* (*)(int)>(kProbes, "GenericRow");
    // Table 8 row 12 holds 0x900C from register_callbacks.
    CHECK(static_row(8, 12) == g_rows[8][12]);
    CHECK(static_row(0, 11) == nullptr);  // the read table has 11 rows
    CHECK_PREFIX(take_raised(), "System.ArgumentOutOfRangeException");
    // Returns 0x9001.
    CHECK(generic_row(1) == g_generic_rows[1][0]);

    // Registration repeated (a re-import) is tolerated.
    register_callbacks(w);
    // The repeat registration is journaled again, hence twice in the expected journal, and
    // InitServicesCalls counts both runs.
    CHECK_EQ(w.bind<int (*)()>(kProbes, "InitServicesCalls")(), 2);
    // A runtime shut down removes its debugger pipes and diagnostic socket from the
    // temporary folder; _exit alone would leave them.
    CHECK_EQ(w.shutdown(), 0);
    _exit(0);
}

[[noreturn]] void switches_and_journal(const std::string& journal) {
    // Makes the wrapper append one line per call to this file, checked in the test body.
    setenv("SVSTUB_WRAP_JOURNAL", journal.c_str(), 1);
    // Entries are type:method=code, separated by semicolons; a matching create_delegate returns
    // that code without writing out. -2146233054 is the same value as the type-load code checked
    // in starts_and_serves.
    setenv("SVSTUB_WRAP_REFUSE",
           "Orlask.Bindery.Interop.ObjectHost:Dispose=-1;"
           "Orlask.Bindery.Interop.StubProbes:LiveHandles=-2146233054",
           1);
    Wrapper w = open_wrapper();
    CHECK(w.load(libcoreclr().c_str()) != 0);
    // Forces the next initialize to return this code; the failed start leaves no domain, so the
    // later start succeeds.
    setenv("SVSTUB_WRAP_INIT_RC", "-2147467259", 1);
    CHECK_EQ(w.start(), -2147467259);
    CHECK_EQ(w.is_domain_initialized(), 0);  // nothing was started
    unsetenv("SVSTUB_WRAP_INIT_RC");
    CHECK_EQ(w.start(), 0);
    void* sentinel = reinterpret_cast<void*>(0x1234);
    void* out = sentinel;
    CHECK_EQ(w.create_delegate(kAssembly, kObject, "Dispose", &out), -1);
    CHECK(out == sentinel);
    CHECK_EQ(w.create_delegate(kProbeAssembly, kProbes, "LiveHandles", &out), -2146233054);
    CHECK(out == sentinel);
    // A method not in the refuse list binds normally.
    CHECK_EQ(w.create_delegate(kAssembly, kObject, "GetHashOfObj", &out), 0);
    CHECK(out != sentinel);
    CHECK_EQ(w.shutdown(), 0);
    // After a shutdown, a second one returns -1, and create_delegate is refused with kNoDomain.
    CHECK_EQ(w.shutdown(), -1);
    CHECK_EQ(w.is_domain_initialized(), 0);
    CHECK_EQ(w.create_delegate(kAssembly, kObject, "GetHashOfObj", &out), kNoDomain);
    _exit(0);
}

}  // namespace

// Before the runtime is loaded and initialised, every entry point refuses cleanly.
TEST(StandinWrapper, RefusesUntilLoadedAndInitialised) {
    // EXPECT_EXIT runs the scenario in a child process; every scenario function is noreturn and
    // passes only by reaching _exit(0).
    EXPECT_EXIT(refuses_until_loaded(), ::testing::ExitedWithCode(0), "");
}

// A real start with the five properties; the bridge classes bind and serve calls; handles
// are counted; a second initialise is refused; the managed journal records the calls.
TEST(StandinWrapper, StartsRuntimeAndServesTheBridge) {
    // The journal lives in a fresh folder, so separate runs do not mix lines.
    std::string dir = temp_dir();
    std::string journal = dir + "/managed.journal";
    EXPECT_EXIT(starts_and_serves(journal), ::testing::ExitedWithCode(0), "");

    // Read after the child has exited, so every line is complete.
    std::vector<std::string> lines = read_lines(journal);
    std::vector<std::string> calls;
    // Only registration, InitServices and FreeInstance lines are compared; any other journal lines
    // are ignored.
    for (const auto& l : lines)
        if (l.rfind("ExchangeHost.Set", 0) == 0 || l.rfind("ExchangeHost.Init", 0) == 0 ||
            l.rfind("ExchangeHost.FreeInstance", 0) == 0)
            calls.push_back(l);
    std::vector<std::string> registration = {"ExchangeHost.SetExceptionCallback",
                                             "ExchangeHost.SetCatchAndClearErrorCallback",
                                             "ExchangeHost.SetU16StrBuilderCallback",
                                             "ExchangeHost.SetPyStrBuilderCallback",
                                             "ExchangeHost.SetPyUnraisableStrBuilderCallback",
                                             "ExchangeHost.SetPyObjApiCallbacks",
                                             "ExchangeHost.SetPyStaticCallbacks",
                                             "ExchangeHost.SetPyGenericCallbacks",
                                             "ExchangeHost.SetPyBytesBuilderCallback",
                                             "ExchangeHost.InitServices"};
    std::vector<std::string> expected = registration;
    // Id 2 is hs[1], freed and then freed again; 2147483647 is 0x7fffffff; 0 is the null free; and
    // 12 is the System.Type handle.
    expected.push_back("ExchangeHost.FreeInstance 2 ok");
    expected.push_back("ExchangeHost.FreeInstance 2 bad");
    expected.push_back("ExchangeHost.FreeInstance 2147483647 bad");
    expected.push_back("ExchangeHost.FreeInstance 0 null");
    expected.push_back("ExchangeHost.FreeInstance 12 ok");  // the System.Type handle
    // The second registration block comes from the repeat at the end of starts_and_serves.
    expected.insert(expected.end(), registration.begin(), registration.end());
    EXPECT_EQ(join(calls), join(expected));
    remove_dir(dir, journal);
}

// The environment switches, with the wrapper's journal checked line by line.
TEST(StandinWrapper, SwitchesAndJournal) {
    std::string dir = temp_dir();
    std::string journal = dir + "/wrap.journal";
    EXPECT_EXIT(switches_and_journal(journal), ::testing::ExitedWithCode(0), "");

    // After every initialize, the failed one included, each property is journaled on its own line,
    // indented by two spaces, in kKeys order.
    std::string props = "  TRUSTED_PLATFORM_ASSEMBLIES=\n  APP_PATHS=" + kProduct + "\n  APP_NI_PATHS=" + kProduct +
                        "\n  NATIVE_DLL_SEARCH_DIRECTORIES=" + kProduct +
                        "\n  AppDomainCompatSwitch=UseLatestBehaviorWhenTFMNotSpecified\n";
    // -2147467259 is the forced init code, and the last create_delegate shows kNoDomain as a
    // signed decimal.
    std::string expected =
        "load " + libcoreclr() + " -> 1\n" + "initialize /usr/bin/python3 OrlaskCLRHostDomain 5 -> -2147467259\n" +
        props + "is_domain_initialized -> 0\n" + "initialize /usr/bin/python3 OrlaskCLRHostDomain 5 -> 0\n" + props +
        "create_delegate WrpInterop.Orlask.SheetVellum Orlask.Bindery.Interop.ObjectHost Dispose -> -1\n"
        "create_delegate Orlask.StandIn.Probes Orlask.Bindery.Interop.StubProbes LiveHandles -> -2146233054\n"
        "create_delegate WrpInterop.Orlask.SheetVellum Orlask.Bindery.Interop.ObjectHost GetHashOfObj -> 0\n"
        "shutdown -> 0\n"
        "shutdown -> -1\n"
        "is_domain_initialized -> 0\n"
        "create_delegate WrpInterop.Orlask.SheetVellum Orlask.Bindery.Interop.ObjectHost GetHashOfObj -> -2146234334\n";
    EXPECT_EQ(join(read_lines(journal)), expected);
    // Removes the journal and then the folder, which is empty by then.
    remove_dir(dir, journal);
}
