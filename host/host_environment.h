#pragma once

#include <exception>
#include <string>
#include <vector>

#include "host/dynamic_library.h"

extern "C"
{
    // Name of the default application domain; this pointer itself is handed to the wrapper.
    extern const char* OrlaskDomainName;
    // "CLR Host is not ready".
    extern const char* HostNotReady;
}

// The one process-wide host of the .NET runtime. The first successful `instance` call finds
// the runtime and product assembly folders, loads the CoreCLR wrapper library, and when this
// process had not loaded that library before, has it load the runtime and creates the default
// application domain; otherwise it only asks the library whether the domain exists.
// Start-up failures are thrown (std::runtime_error, std::logic_error, CoreClrInitException).
class HostEnvironment
{
public:
    // `text` and `module_name` are not read. `host_name` is the suffix of the two folder
    // variables; the overrides, when not null, replace the environment search.
    // A started host is returned as is. A start that failed before the wrapper library was
    // loaded is retried with these arguments; one that failed after it is reported again with
    // the first failure. A null host name while not started throws HostNotReady.
    static HostEnvironment& instance(const char* text, bool debug, const char* host_name,
                                     const char* module_name, const char* netcore_dir_override,
                                     const char* assembly_dir_override);

    // Forwards to the wrapper's coreclr_wrap_create_delegate; 0 means `out` holds the entry.
    int try_create_delegate(const char* assembly, const char* type, const char* method,
                            void** out) const;

    const char* get_libcoreclr_wrap_name() const;

    // Appends `folder` unless a byte-identical string is already listed.
    static void complete_app_folders(std::vector<std::string>& list, const std::string& folder);

    const std::string& host_exe_path() const { return m_host_exe_path; }
    const std::string& netcore_dir() const { return m_netcore_dir; }
    const std::string& product_assembly_dir() const { return m_product_assembly_dir; }
    bool is_domain_initialized() const { return domain_initialized; }
    bool is_started() const { return started; }

    HostEnvironment(const HostEnvironment&) = delete;
    HostEnvironment& operator=(const HostEnvironment&) = delete;

private:
    using wrap_load_fn = int (*)(const char* libcoreclr_path);
    using wrap_initialize_fn = int (*)(const char* exe_path, const char* domain_name,
                                       int property_count, const char** keys, const char** values);
    using wrap_create_delegate_fn = int (*)(const char* assembly, const char* type,
                                            const char* method, void** out);
    using wrap_shutdown_fn = int (*)();
    using wrap_is_domain_initialized_fn = int (*)();

    HostEnvironment() = default;
    ~HostEnvironment();

    void initialize(const char* text, bool debug, const char* host_name, const char* module_name,
                    const char* netcore_dir_override, const char* assembly_dir_override);
    bool create_default_app_domain();
    int try_shutdown_default_app_domain();

    template <typename Fn>
    void bind(const char* name, Fn& entry) const;

    std::string m_host_exe_path;
    std::string m_netcore_dir;
    std::string m_product_assembly_dir;
    DynamicLibrary library;
    wrap_initialize_fn coreclr_wrap_initialize = nullptr;
    wrap_create_delegate_fn coreclr_wrap_create_delegate = nullptr;
    wrap_shutdown_fn coreclr_wrap_shutdown = nullptr;
    wrap_is_domain_initialized_fn coreclr_wrap_is_domain_initialized = nullptr;
    bool domain_initialized = false;
    bool debug_mode = false;
    // All four entries bound and the runtime loaded (first load) or the domain asked about.
    bool started = false;
    // The process that loaded the wrapper library; a forked child shares the runtime's
    // memory with it and must never shut the runtime down.
    long loader_pid = 0;
    // The failure of a start that got as far as loading the wrapper library; such a start
    // cannot be repeated, so it is reported again.
    std::exception_ptr start_failure;
};
