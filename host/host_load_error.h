#pragma once

#include <stdexcept>
#include <string>
#include <utility>

// A library that the loader could not open. what() is "DynamicLibrary::load"; the path
// asked for and the loader's own reason (its dlerror() text) travel with it, so that a
// caller can report them without asking the loader again.
class HostLoadError : public std::runtime_error
{
public:
    HostLoadError(std::string path, std::string reason)
        : std::runtime_error("DynamicLibrary::load"),
          m_path(std::move(path)),
          m_reason(std::move(reason))
    {
    }

    const std::string& path() const noexcept { return m_path; }
    const std::string& reason() const noexcept { return m_reason; }

private:
    std::string m_path;
    std::string m_reason;
};
