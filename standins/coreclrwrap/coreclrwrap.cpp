// Stand-in for the native CoreCLR wrapper library "liborlask.embed.coreclrwrap.so".
//
// Drives the real CoreCLR hosting API (coreclr_initialize, coreclr_create_delegate,
// coreclr_shutdown_2) of the runtime whose libcoreclr.so the host hands to
// coreclr_wrap_load. libcoreclr is never linked: loading this library has no side effects,
// because on the resident path the host only asks coreclr_wrap_is_domain_initialized.
//
// Only the five coreclr_wrap_* functions are exported. Every result is a 32-bit int and no
// C++ exception leaves this file. Test switches are read from the environment on each call
// (see README.md in this folder).

#include <dirent.h>
#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#define WRAP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using coreclr_initialize_fn = int (*)(const char* exe_path, const char* domain_name, int count,
                                      const char** keys, const char** values, void** host_handle,
                                      unsigned int* domain_id);
using coreclr_create_delegate_fn = int (*)(void* host_handle, unsigned int domain_id,
                                           const char* assembly, const char* type,
                                           const char* method, void** out);
using coreclr_shutdown_2_fn = int (*)(void* host_handle, unsigned int domain_id, int* exit_code);
using coreclr_shutdown_fn = int (*)(void* host_handle, unsigned int domain_id);

constexpr int kEFail = static_cast<int>(0x80004005u);                  // E_FAIL
constexpr int kHostEInvalidOperation = static_cast<int>(0x80131022u);  // HOST_E_INVALIDOPERATION
constexpr int kEUnexpected = static_cast<int>(0x8000FFFFu);            // E_UNEXPECTED

struct Runtime {
  std::mutex lock;              // serialises load and initialise
  void* library = nullptr;      // libcoreclr.so, never closed
  std::string libcoreclr_path;  // as given to coreclr_wrap_load
  coreclr_initialize_fn initialize = nullptr;
  coreclr_create_delegate_fn create_delegate = nullptr;
  coreclr_shutdown_2_fn shutdown_2 = nullptr;
  coreclr_shutdown_fn shutdown = nullptr;
  void* host_handle = nullptr;
  unsigned int domain_id = 0;
  std::atomic<bool> domain_up{false};
  bool started_once = false;  // a runtime is started at most once per process
};

// Never destroyed: coreclr_wrap_shutdown runs from other libraries' static destructors.
Runtime& rt() {
  static Runtime* r = new Runtime();
  return *r;
}

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}

const char* show(const char* s) { return s ? s : "(null)"; }

// Appends one line to the file named by SVSTUB_WRAP_JOURNAL (opened and closed per line, so
// the journal survives a crash of the process).
void journal(const std::string& line) {
  const char* path = env("SVSTUB_WRAP_JOURNAL");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
    std::fclose(f);
  }
}

// Parses a 32-bit code: decimal (may be negative) or 0x-prefixed hexadecimal (as uint32).
bool parse_code(const char* text, int& out) {
  if (!text) return false;
  while (*text == ' ') ++text;
  errno = 0;
  char* end = nullptr;
  long long v;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    v = static_cast<long long>(std::strtoull(text + 2, &end, 16));
  else
    v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || (*end != '\0' && *end != ' ')) return false;
  if (v < INT32_MIN || v > static_cast<long long>(UINT32_MAX)) return false;
  out = static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(v)));
  return true;
}

// SVSTUB_WRAP_REFUSE=<Class>:<Method>=<rc>[;...]. True when (type, method) is listed.
bool refused(const char* type, const char* method, int& rc) {
  const char* spec = env("SVSTUB_WRAP_REFUSE");
  if (!spec || !type || !method) return false;
  std::string all(spec);
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    std::string item = all.substr(start, end - start);
    start = end + 1;
    size_t eq = item.rfind('=');
    size_t colon = item.find(':');
    if (eq == std::string::npos || colon == std::string::npos || colon > eq) continue;
    if (item.compare(0, colon, type) != 0 || std::strlen(type) != colon) continue;
    if (item.substr(colon + 1, eq - colon - 1) != method) continue;
    int code = 0;
    if (parse_code(item.c_str() + eq + 1, code)) {
      rc = code;
      return true;
    }
  }
  return false;
}

// SVSTUB_WRAP_THROW=<entry>: the named entry point throws a C++ exception out of the
// library, as a faulty wrapper would. <entry> is "load", "initialize",
// "is_domain_initialized" or <Class>:<Method> for create_delegate.
void throw_if_asked(const char* entry, const char* type = nullptr, const char* method = nullptr) {
  const char* spec = env("SVSTUB_WRAP_THROW");
  if (!spec) return;
  std::string wanted = type ? std::string(type) + ":" + show(method) : std::string(entry);
  if (wanted == spec)
    throw std::runtime_error(std::string("coreclr wrap stand-in: ") + spec + " threw");
}

std::string dir_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool ends_with(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The runtime's own assemblies, from the folder of the loaded libcoreclr.so, as a
// TRUSTED_PLATFORM_ASSEMBLIES value. Used only when the host passes an empty list and
// SVSTUB_WRAP_FILL_TPA=1 asks for it (CoreCLR 10 starts without it).
std::string runtime_tpa() {
  std::string folder = dir_of(rt().libcoreclr_path);
  std::string tpa;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (!ends_with(name, ".dll")) continue;
      if (!tpa.empty()) tpa += ':';
      tpa += folder + "/" + name;
    }
    closedir(d);
  }
  return tpa;
}

int do_load(const char* path) {
  Runtime& r = rt();
  std::lock_guard<std::mutex> g(r.lock);
  if (env("SVSTUB_WRAP_FAIL_LOAD")) return 0;
  if (r.library) return 1;
  if (!path || !*path) return 0;
  void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return 0;
  auto init = reinterpret_cast<coreclr_initialize_fn>(dlsym(lib, "coreclr_initialize"));
  auto create = reinterpret_cast<coreclr_create_delegate_fn>(dlsym(lib, "coreclr_create_delegate"));
  auto down2 = reinterpret_cast<coreclr_shutdown_2_fn>(dlsym(lib, "coreclr_shutdown_2"));
  auto down = reinterpret_cast<coreclr_shutdown_fn>(dlsym(lib, "coreclr_shutdown"));
  if (!init || !create || (!down2 && !down)) {
    dlclose(lib);
    return 0;
  }
  r.library = lib;
  r.libcoreclr_path = path;
  r.initialize = init;
  r.create_delegate = create;
  r.shutdown_2 = down2;
  r.shutdown = down;
  return 1;
}

int do_initialize(const char* exe, const char* domain, int count, const char** keys,
                  const char** values) {
  Runtime& r = rt();
  int forced = 0;
  if (parse_code(env("SVSTUB_WRAP_INIT_RC"), forced)) return forced;
  std::lock_guard<std::mutex> g(r.lock);
  if (!r.library || !r.initialize) return kEFail;
  if (r.started_once) return kHostEInvalidOperation;  // CoreCLR starts once per process
  if (count < 0 || (count > 0 && (!keys || !values))) return static_cast<int>(0x80070057u);

  std::vector<const char*> k(keys, keys + count), v(values, values + count);
  std::string tpa;
  if (env("SVSTUB_WRAP_FILL_TPA")) {
    for (int i = 0; i < count; ++i) {
      if (keys[i] && std::strcmp(keys[i], "TRUSTED_PLATFORM_ASSEMBLIES") == 0 && values[i] &&
          !*values[i]) {
        tpa = runtime_tpa();
        v[i] = tpa.c_str();
      }
    }
  }
  void* handle = nullptr;
  unsigned int id = 0;
  int hr =
      r.initialize(exe ? exe : "", domain ? domain : "", count, k.data(), v.data(), &handle, &id);
  if (hr < 0) return hr;
  r.host_handle = handle;
  r.domain_id = id;
  r.started_once = true;
  r.domain_up = true;
  return 0;
}

int do_create_delegate(const char* assembly, const char* type, const char* method, void** out) {
  Runtime& r = rt();
  int rc = 0;
  if (refused(type, method, rc)) return rc;
  if (!r.domain_up || !r.create_delegate) return kHostEInvalidOperation;
  if (!out) return static_cast<int>(0x80004003u);  // E_POINTER
  int hr = r.create_delegate(r.host_handle, r.domain_id, assembly, type, method, out);
  return hr < 0 ? hr : 0;
}

int do_shutdown() {
  Runtime& r = rt();
  if (!r.domain_up.exchange(false)) return -1;
  if (env("SVSTUB_WRAP_SKIP_SHUTDOWN")) return 0;
  int hr;
  if (r.shutdown_2) {
    int latched = 0;
    hr = r.shutdown_2(r.host_handle, r.domain_id, &latched);
  } else {
    hr = r.shutdown(r.host_handle, r.domain_id);
  }
  return hr < 0 ? hr : 0;
}

}  // namespace

WRAP_EXPORT int coreclr_wrap_load(const char* libcoreclr_path) {
  throw_if_asked("load");
  int rc;
  try {
    rc = do_load(libcoreclr_path);
  } catch (...) {
    rc = 0;
  }
  try {
    journal(std::string("load ") + show(libcoreclr_path) + " -> " + std::to_string(rc));
  } catch (...) {
  }
  return rc;
}

WRAP_EXPORT int coreclr_wrap_initialize(const char* exe_path, const char* domain_name, int count,
                                        const char** keys, const char** values) {
  throw_if_asked("initialize");
  int rc;
  try {
    rc = do_initialize(exe_path, domain_name, count, keys, values);
  } catch (...) {
    rc = kEUnexpected;
  }
  try {
    if (env("SVSTUB_WRAP_JOURNAL")) {
      journal(std::string("initialize ") + show(exe_path) + " " + show(domain_name) + " " +
              std::to_string(count) + " -> " + std::to_string(rc));
      for (int i = 0; keys && values && i < count; ++i)
        journal(std::string("  ") + show(keys[i]) + "=" + show(values[i]));
    }
  } catch (...) {
  }
  return rc;
}

WRAP_EXPORT int coreclr_wrap_create_delegate(const char* assembly, const char* type,
                                             const char* method, void** out) {
  throw_if_asked("create_delegate", show(type), method);
  int rc;
  try {
    rc = do_create_delegate(assembly, type, method, out);
  } catch (...) {
    rc = kEUnexpected;
  }
  try {
    if (env("SVSTUB_WRAP_JOURNAL"))
      journal(std::string("create_delegate ") + show(assembly) + " " + show(type) + " " +
              show(method) + " -> " + std::to_string(rc));
  } catch (...) {
  }
  return rc;
}

WRAP_EXPORT int coreclr_wrap_is_domain_initialized(void) {
  throw_if_asked("is_domain_initialized");
  int v = 0;
  try {
    v = rt().domain_up ? 1 : 0;
    if (env("SVSTUB_WRAP_JOURNAL")) journal("is_domain_initialized -> " + std::to_string(v));
  } catch (...) {
  }
  return v;
}

WRAP_EXPORT int coreclr_wrap_shutdown(void) {
  int rc;
  try {
    rc = do_shutdown();
  } catch (...) {
    rc = kEUnexpected;
  }
  try {
    if (env("SVSTUB_WRAP_JOURNAL")) journal("shutdown -> " + std::to_string(rc));
  } catch (...) {
  }
  return rc;
}
