// Runs one host scenario in a fresh process: executes its arguments as a list of steps and
// prints what it observed on standard output (the host's trace lines go there as well).
//   setenv NAME VALUE | unsetenv NAME
//   debug                         later instance calls pass debug = true
//   overrides NETCORE ASSEMBLY    folder overrides for later instance calls ("-" = null)
//   preload PATH                  dlopen the wrapper library before the host does
//   preload-start PATH APP_PATHS  also have it load the runtime beside it and create a domain
//   instance HOST                 HostEnvironment::instance(HOST or null for "-")
//   delegate ASM TYPE METHOD      try_create_delegate on the last host handed out
//   call-delegate                 call the last delegate as void(void*) with a null argument
//   exe                           print pal::get_entry_point_exe()
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/core_clr_init_exception.h"
#include "host/host_environment.h"
#include "host/pal.nix.h"
#include "host/utils.h"

namespace {
const char* arg_or_null(const char* text) { return std::strcmp(text, "-") == 0 ? nullptr : text; }

int usage(const char* step) {
    std::fprintf(stderr, "probe_host: bad step '%s'\n", step);
    return 2;
}

void preload_start(const char* path, const char* app_paths) {
    void* wrapper = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
    if (wrapper == nullptr) {
        std::printf("preload: %s\n", dlerror());
        return;
    }
    auto load = reinterpret_cast<int (*)(const char*)>(dlsym(wrapper, "coreclr_wrap_load"));
    auto init = reinterpret_cast<int (*)(const char*, const char*, int, const char**, const char**)>(
        dlsym(wrapper, "coreclr_wrap_initialize"));
    if (load == nullptr || init == nullptr) {
        std::printf("preload: missing entry points\n");
        return;
    }
    std::string coreclr = pal::build_path(pal::path_get_directory(path), "libcoreclr.so");
    const char* keys[] = {"TRUSTED_PLATFORM_ASSEMBLIES", "APP_PATHS"};
    const char* values[] = {"", app_paths};
    std::string exe = pal::get_entry_point_exe();
    int load_rc = load(coreclr.c_str());
    int init_rc = init(exe.c_str(), "OtherModuleDomain", 2, keys, values);
    std::printf("preload: load=%d initialize=%d\n", load_rc, init_rc);
}
}  // namespace

int main(int argc, char** argv) {
    bool debug = false;
    const char* netcore_override = nullptr;
    const char* assembly_override = nullptr;
    HostEnvironment* last = nullptr;
    void* delegate = nullptr;

    for (int i = 1; i < argc; ++i) {
        std::string step = argv[i];
        int left = argc - i - 1;
        if (step == "setenv" && left >= 2) {
            setenv(argv[i + 1], argv[i + 2], 1);
            i += 2;
        } else if (step == "unsetenv" && left >= 1) {
            unsetenv(argv[++i]);
        } else if (step == "debug") {
            debug = true;
        } else if (step == "overrides" && left >= 2) {
            netcore_override = arg_or_null(argv[i + 1]);
            assembly_override = arg_or_null(argv[i + 2]);
            i += 2;
        } else if (step == "preload" && left >= 1) {
            const char* path = argv[++i];
            std::printf("preload: %s\n", dlopen(path, RTLD_NOW | RTLD_GLOBAL) ? "ok" : dlerror());
        } else if (step == "preload-start" && left >= 2) {
            preload_start(argv[i + 1], argv[i + 2]);
            i += 2;
        } else if (step == "instance" && left >= 1) {
            const char* host_name = arg_or_null(argv[++i]);
            try {
                HostEnvironment& host =
                    HostEnvironment::instance("", debug, host_name, "sheetvellum", netcore_override, assembly_override);
                std::printf("instance: started=%d domain=%d same=%d\n", host.is_started() ? 1 : 0,
                            host.is_domain_initialized() ? 1 : 0, last == nullptr || last == &host ? 1 : 0);
                std::printf("exe: %s\n", host.host_exe_path().c_str());
                std::printf("netcore_dir: %s\n", host.netcore_dir().c_str());
                std::printf("product_dir: %s\n", host.product_assembly_dir().c_str());
                last = &host;
            } catch (const CoreClrInitException& e) {
                std::printf("instance: CoreClrInitException: %s\n", e.what());
            } catch (const std::logic_error& e) {
                std::printf("instance: logic_error: %s\n", e.what());
            } catch (const std::runtime_error& e) {
                std::printf("instance: runtime_error: %s\n", e.what());
            } catch (const std::exception& e) {
                std::printf("instance: exception: %s\n", e.what());
            }
        } else if (step == "delegate" && left >= 3 && last != nullptr) {
            delegate = nullptr;
            int rc = last->try_create_delegate(argv[i + 1], argv[i + 2], argv[i + 3], &delegate);
            std::printf("delegate: rc=%d entry=%s\n", rc, delegate ? "set" : "null");
            i += 3;
        } else if (step == "call-delegate" && delegate != nullptr) {
            reinterpret_cast<void (*)(void*)>(delegate)(nullptr);
            std::printf("call-delegate: returned\n");
        } else if (step == "exe") {
            std::printf("exe: %s\n", pal::get_entry_point_exe().c_str());
        } else {
            return usage(argv[i]);
        }
    }
    // Return normally: the host's shutdown runs from the static destructors at exit.
    return 0;
}
