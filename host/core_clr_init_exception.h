#pragma once

#include <cstdint>
#include <exception>
#include <string>

// Failure to create the default application domain. The message records the failure code
// and every setting handed to the runtime.
class CoreClrInitException : public std::exception
{
public:
    CoreClrInitException(int32_t code, const char* exe_path, const char* domain_name,
                         int32_t property_count, const char** keys, const char** values);

    const char* what() const noexcept override;

private:
    std::string m_message;
};
