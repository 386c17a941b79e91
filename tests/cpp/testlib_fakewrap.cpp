// A fake CoreCLR wrapper library for the host tests: serves the five wrapper entry points
// without any runtime, behaves as the environment asks and journals every call.
//   FAKEWRAP_JOURNAL=<file>    append one line per call (the same format as the stand-in)
//   FAKEWRAP_LOAD_RC=<int>     result of coreclr_wrap_load (default 1)
//   FAKEWRAP_INIT_RC=<int>     result of coreclr_wrap_initialize (default 0)
//   FAKEWRAP_DOMAIN=1          coreclr_wrap_is_domain_initialized reports a domain
//   FAKEWRAP_SHUTDOWN_RC=<int> result of coreclr_wrap_shutdown (default 0)
// Built a second time without coreclr_wrap_shutdown (FAKEWRAP_NO_SHUTDOWN).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#define FAKEWRAP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
bool g_domain_up = false;

int env_int(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

void journal(const char* format, ...) __attribute__((format(printf, 1, 2)));

void journal(const char* format, ...) {
    const char* path = std::getenv("FAKEWRAP_JOURNAL");
    if (path == nullptr)
        return;
    FILE* file = std::fopen(path, "a");
    if (file == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fputc('\n', file);
    std::fclose(file);
}

void fake_entry(void*) {}
}  // namespace

FAKEWRAP_EXPORT int coreclr_wrap_load(const char* path) {
    int rc = env_int("FAKEWRAP_LOAD_RC", 1);
    journal("load %s -> %d", path, rc);
    return rc;
}

FAKEWRAP_EXPORT int coreclr_wrap_initialize(const char* exe, const char* domain, int count, const char** keys,
                                            const char** values) {
    int rc = env_int("FAKEWRAP_INIT_RC", 0);
    journal("initialize %s %s %d -> %d", exe, domain, count, rc);
    for (int i = 0; i < count; ++i)
        journal("  %s=%s", keys[i], values[i]);
    if (rc == 0)
        g_domain_up = true;
    return rc;
}

FAKEWRAP_EXPORT int coreclr_wrap_create_delegate(const char* assembly, const char* type, const char* method,
                                                 void** out) {
    // Like the real wrapper: nothing is served without a domain.
    int rc = g_domain_up ? 0 : -2146234334;
    if (rc == 0)
        *out = reinterpret_cast<void*>(&fake_entry);
    journal("create_delegate %s %s %s -> %d", assembly, type, method, rc);
    return rc;
}

FAKEWRAP_EXPORT int coreclr_wrap_is_domain_initialized() {
    if (env_int("FAKEWRAP_DOMAIN", 0) != 0)
        g_domain_up = true;
    journal("is_domain_initialized -> %d", g_domain_up ? 1 : 0);
    return g_domain_up ? 1 : 0;
}

#ifndef FAKEWRAP_NO_SHUTDOWN
FAKEWRAP_EXPORT int coreclr_wrap_shutdown() {
    int rc = env_int("FAKEWRAP_SHUTDOWN_RC", 0);
    journal("shutdown -> %d", rc);
    g_domain_up = false;
    return rc;
}
#endif
