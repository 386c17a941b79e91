#pragma once

#include <string>

// Owns one handle of a dynamically loaded library and remembers whether this object's own
// load request brought the library into the process.
class DynamicLibrary
{
public:
    DynamicLibrary() = default;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary();

    // Closes the handle unless can_free is false; tells whether a handle was held on entry.
    bool free();

    void set_can_free(bool value) { can_free = value; }
    bool is_first_load() const { return first_load; }

    bool is_loaded() const { return handle != nullptr; }
    void* native_handle() const { return handle; }

    // Takes the copy already resident under `path`, else loads it. `name` is the bare file
    // name, carried along for the caller.
    static bool try_load(const std::string& path, const std::string& name, DynamicLibrary& library);
    // As try_load; throws HostLoadError (what(): "DynamicLibrary::load") on failure.
    static DynamicLibrary load(const std::string& path, const std::string& name);

private:
    bool can_free = true;
    void* handle = nullptr;
    bool first_load = false;
};
