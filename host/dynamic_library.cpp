/*
 * Owns a loader handle and is move-only. try_load first looks for a copy already resident in the
 * process and only then loads one, recording in first_load whether this object's request brought
 * the library in. load turns a failure into HostLoadError with the loader's error text. The handle
 * is freed by the destructor, on move assignment and before each reload, unless can_free has been
 * cleared.
 */
#include "host/dynamic_library.h"

#include <stdexcept>

#include "host/host_load_error.h"
#include "host/host_trace.h"
#include "host/pal.nix.h"

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : can_free(true), handle(other.handle), first_load(other.first_load)
{
    // Nulling the source's handle stops its destructor from closing the handle this object now
    // owns.
    other.handle = nullptr;
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other)
    {
        free();
        handle = other.handle;
        first_load = other.first_load;
        other.handle = nullptr;
    }
    return *this;
}

DynamicLibrary::~DynamicLibrary()
{
    free();
}

bool DynamicLibrary::free()
{
    if (handle == nullptr)
        return false;
    if (can_free)
    {
        pal::free_library(handle);
        handle = nullptr;
    }
    return true;
}

bool DynamicLibrary::try_load(const std::string& path, const std::string& name,
                              DynamicLibrary& library)
{
    library.free();
    // Cleared before the lookup, so a resident or failed library never keeps a first_load left
    // over from an earlier load.
    library.first_load = false;
    trace::info("Try get module...");
    if (pal::get_module(path.c_str(), library.handle))
    {
        trace::info("Using existed module...");
        return true;
    }
    trace::info("No existed module...");
    library.handle = pal::load_library(path.c_str());
    if (library.handle != nullptr)
    {
        library.first_load = true;
        return true;
    }
    trace::info("No module...");
    trace::verbose("No: '%s'", path.c_str());
    return false;
}

DynamicLibrary DynamicLibrary::load(const std::string& path, const std::string& name)
{
    DynamicLibrary library;
    if (!try_load(path, name, library))
        throw HostLoadError(path, pal::last_load_error());
    return library;
}
