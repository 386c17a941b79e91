/*
 * Starts the process-wide .NET runtime host once and keeps it for the life of the process. On its
 * first successful call, instance runs initialize, which works out the runtime folder and the
 * product assembly folders from the overrides or from environment variables ending in the host
 * name. initialize then loads the wrapper library, binds its entry points and, when the library is
 * new to the process, has it load libcoreclr; create_default_app_domain then hands the folders to
 * the runtime. started and start_failure decide what later calls get, and the destructor shuts the
 * runtime down only from the loading process.
 */
#include "host/host_environment.h"

#include <algorithm>
#include <stdexcept>

#include <unistd.h>

#include "host/core_clr_init_exception.h"
#include "host/host_trace.h"
#include "host/pal.nix.h"
#include "host/utils.h"

extern "C"
{
    const char* OrlaskDomainName = "OrlaskCLRHostDomain";
    const char* HostNotReady = "CLR Host is not ready";
}

namespace
{
const char wrap_name_release[] = "liborlask.embed.coreclrwrap.so";
const char wrap_name_debug[] = "liborlask.embed.coreclrwrap.debug.so";
const char coreclr_name[] = "libcoreclr.so";
const char netcore_dir_variable[] = "NETCORE_WRAPPER_NETCORE_DIR";
const char assembly_dir_variable[] = "NETCORE_WRAPPER_ASSEMBLY_DIR";
// Must equal the number of entries in the keys and values arrays of create_default_app_domain.
const int property_count = 5;
} // namespace

template <typename Fn>
void HostEnvironment::bind(const char* name, Fn& entry) const
{
    if (!library.is_loaded())
        throw std::logic_error("Library was not opened!");
    // The address is cast to the pointer type of entry; entry is left untouched when either check
    // throws.
    void* symbol = pal::get_symbol(library.native_handle(), name);
    if (symbol == nullptr)
        throw std::runtime_error(std::string("No such symbol: ") + name);
    entry = reinterpret_cast<Fn>(symbol);
}

HostEnvironment& HostEnvironment::instance(const char* text, bool debug, const char* host_name,
                                           const char* module_name,
                                           const char* netcore_dir_override,
                                           const char* assembly_dir_override)
{
    // A function-local static is built on first use and destroyed at process exit, and its
    // destructor then attempts the runtime shutdown.
    static HostEnvironment host;
    if (host.started)
        return host;
    // A failed start is reported with its own cause, also to the entry-point tables.
    if (host.start_failure)
        std::rethrow_exception(host.start_failure);
    // The host name matters only before a start: once started, the early return above ignores
    // every argument.
    if (host_name == nullptr)
        throw std::logic_error(HostNotReady);

    // Set up before initialize so that its info lines are printed when COREHOST_TRACE is set.
    trace::initialize();
    try
    {
        host.initialize(text, debug, host_name, module_name, netcore_dir_override,
                        assembly_dir_override);
        // When the wrapper was already resident, another module may have created the domain, so
        // the wrapper is only asked whether it exists.
        if (host.library.is_first_load())
            host.create_default_app_domain();
        else
            host.domain_initialized = host.coreclr_wrap_is_domain_initialized() != 0;
        // Set last, so an exception from any step above leaves the host unstarted.
        host.started = true;
    }
    catch (...)
    {
        // Without a loaded library the next call starts afresh with its own arguments.
        // Once the library is loaded, the runtime cannot be loaded or initialised a second
        // time, so the failure is kept and reported to every later caller.
        if (host.library.is_loaded())
            host.start_failure = std::current_exception();
        throw;
    }
    return host;
}

HostEnvironment::~HostEnvironment()
{
    try_shutdown_default_app_domain();
}

void HostEnvironment::initialize(const char* text, bool debug, const char* host_name,
                                 const char* module_name, const char* netcore_dir_override,
                                 const char* assembly_dir_override)
{
    trace::info("Initializing .NET Core host...");

    // Empty when /proc/self/exe cannot be read, and passed to the runtime as the host path all the
    // same.
    m_host_exe_path = pal::get_entry_point_exe();
    debug_mode = debug;
    const std::string wrap_name = get_libcoreclr_wrap_name();
    const std::string exe_dir = pal::path_get_directory(m_host_exe_path);

    if (netcore_dir_override != nullptr)
    {
        m_netcore_dir = netcore_dir_override;
    }
    else
    {
        std::string base;
        std::string found;
        // For host name "app" this reads NETCORE_WRAPPER_NETCORE_DIR_app. The newest
        // netcore<major>.<minor> folder under it that holds the release wrapper name is used. An
        // unset or empty variable, or no matching folder, falls back to the executable's folder.
        const std::string variable = std::string(netcore_dir_variable) + "_" + host_name;
        if (pal::getenv(variable.c_str(), base) &&
            pal::get_major_netcore_path(base, wrap_name_release, found))
            m_netcore_dir = found;
        else
            m_netcore_dir = exe_dir;
    }
    trace::info("NETCORE_DIR: '%s'", m_netcore_dir.c_str());

    std::vector<std::string> folders;
    if (assembly_dir_override != nullptr)
    {
        folders.push_back(assembly_dir_override);
    }
    else
    {
        std::string base;
        // A set variable adds its sub-folders. When that folder cannot be opened or has no
        // sub-folders, the list stays empty until the runtime folder is appended below.
        const std::string variable = std::string(assembly_dir_variable) + "_" + host_name;
        if (pal::getenv(variable.c_str(), base))
            pal::get_app_folders(base, debug_mode, folders);
        else
            folders.push_back(exe_dir);
    }
    // The runtime folder is added at the end unless it is already listed, so the list is never
    // empty.
    complete_app_folders(folders, m_netcore_dir);
    m_product_assembly_dir = pal::join(folders, ':', false);
    trace::info("PRODUCT_ASSEMBLY_DIR: '%s'", m_product_assembly_dir.c_str());

    // A bare file name when netcore_dir is empty.
    const std::string wrap_path = pal::build_path(m_netcore_dir, wrap_name);
    trace::verbose("Loading: '%s'", wrap_path.c_str());
    // Throws HostLoadError when the wrapper cannot be opened; library is then still unloaded, so
    // instance lets a later call retry with fresh arguments.
    library = DynamicLibrary::load(wrap_path, wrap_name);
    trace::info("wrap dll loaded");
    // Cleared right after the load, so neither the destructor nor a later reassignment ever closes
    // the wrapper.
    library.set_can_free(false);
    // Compared with the current process id in try_shutdown_default_app_domain.
    loader_pid = static_cast<long>(getpid());

    // A missing symbol throws std::runtime_error after the library is loaded, so instance keeps
    // that failure for every later caller.
    bind("coreclr_wrap_initialize", coreclr_wrap_initialize);
    bind("coreclr_wrap_create_delegate", coreclr_wrap_create_delegate);
    bind("coreclr_wrap_shutdown", coreclr_wrap_shutdown);
    bind("coreclr_wrap_is_domain_initialized", coreclr_wrap_is_domain_initialized);

    if (library.is_first_load())
    {
        wrap_load_fn coreclr_wrap_load = nullptr;
        bind("coreclr_wrap_load", coreclr_wrap_load);
        const std::string coreclr_path = pal::build_path(m_netcore_dir, coreclr_name);
        trace::verbose("Loading2: '%s'", coreclr_path.c_str());
        // Here 0 is the failure signal, unlike coreclr_wrap_initialize, where 0 means success.
        if (coreclr_wrap_load(coreclr_path.c_str()) == 0)
            throw std::runtime_error("init coreclr wap");
    }
    trace::info(".NET Core host ready.");
}

bool HostEnvironment::create_default_app_domain()
{
    if (domain_initialized)
        return false;
    trace::info("Creating default AppDomain...");

    const char* keys[property_count] = {
        "TRUSTED_PLATFORM_ASSEMBLIES", "APP_PATHS", "APP_NI_PATHS", "NATIVE_DLL_SEARCH_DIRECTORIES",
        "AppDomainCompatSwitch",
    };
    // The one product folder list serves as the application, native-image and native-library
    // search paths alike.
    const char* values[property_count] = {
        "",
        m_product_assembly_dir.c_str(),
        m_product_assembly_dir.c_str(),
        m_product_assembly_dir.c_str(),
        "UseLatestBehaviorWhenTFMNotSpecified",
    };

    // The "%hs" lines print byte strings; glibc treats 'h' with 's' like plain "%s".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
    trace::verbose("APP_PATH: '%hs'", values[1]);
    trace::verbose("APP_NI_PATHS: '%hs'", values[2]);
    trace::verbose("NATIVE_DLL_SEARCH_DIRECTORIES: '%hs'", values[3]);
    trace::verbose("HOST_EXE_PATH: '%hs'", m_host_exe_path.c_str());
#pragma GCC diagnostic pop

    const int rc = coreclr_wrap_initialize(m_host_exe_path.c_str(), OrlaskDomainName,
                                           property_count, keys, values);
    // Any nonzero code throws with every key and value, e.g. rc -1 gives "coreclr_initialize
    // failed (0xffffffff) [...]"; domain_initialized stays false.
    if (rc != 0)
        throw CoreClrInitException(rc, m_host_exe_path.c_str(), OrlaskDomainName, property_count,
                                   keys, values);
    domain_initialized = true;
    trace::info("Default AppDomain ready.");
    return true;
}

int HostEnvironment::try_shutdown_default_app_domain()
{
    // Returns -1 for an unbound wrapper, a domain never created or one already shut down, so the
    // destructor may call this in any state.
    if (coreclr_wrap_shutdown == nullptr || !domain_initialized)
        return -1;
    if (static_cast<long>(getpid()) != loader_pid)
    {
        // A forked child: the runtime's threads and memory belong to the parent.
        domain_initialized = false;
        return -1;
    }
    // Only the process whose own request loaded the wrapper shuts the runtime down, and it returns
    // 0 whatever the wrapper reports.
    if (library.is_loaded() && library.is_first_load())
    {
        trace::info("Shutdowning .NET Core host...");
        const int rc = coreclr_wrap_shutdown();
        trace::info(".NET Core host is down: %d", rc);
        domain_initialized = false;
        return 0;
    }
    // A runtime that another module loaded is left running.
    domain_initialized = false;
    return -1;
}

int HostEnvironment::try_create_delegate(const char* assembly, const char* type, const char* method,
                                         void** out) const
{
    // Never bound on a host that is handed out; kept as a guard against a null call.
    if (coreclr_wrap_create_delegate == nullptr)
        return -1;
    return coreclr_wrap_create_delegate(assembly, type, method, out);
}

const char* HostEnvironment::get_libcoreclr_wrap_name() const
{
    // Follows debug_mode, which is false until initialize sets it, so the release name is returned
    // before that.
    return debug_mode ? wrap_name_debug : wrap_name_release;
}

void HostEnvironment::complete_app_folders(std::vector<std::string>& list,
                                           const std::string& folder)
{
    // Uses exact string comparison, so "/opt/x" and "/opt/x/" would both be listed.
    if (std::find(list.begin(), list.end(), folder) == list.end())
        list.push_back(folder);
}
