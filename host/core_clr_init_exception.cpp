/*
 * Builds the whole diagnostic text once, in the constructor, so what() only returns a pointer into
 * it and never allocates.
 */
#include "host/core_clr_init_exception.h"

#include <cstdio>

CoreClrInitException::CoreClrInitException(int32_t code, const char* exe_path,
                                           const char* domain_name, int32_t property_count,
                                           const char** keys, const char** values)
{
    char hex[16];
    // The unsigned cast prints a negative code in two's-complement hex, so -1 becomes "ffffffff";
    // eight digits and the terminator always fit in the 16-byte buffer.
    std::snprintf(hex, sizeof(hex), "%x", static_cast<uint32_t>(code));
    m_message = "coreclr_initialize failed (0x";
    m_message += hex;
    m_message += ")";
    m_message += " [<APP_DOMAIN_NAME>='";
    m_message += domain_name;
    m_message += "',<HOST_EXE_PATH>='";
    m_message += exe_path;
    m_message += "'";
    // keys and values must each hold property_count non-null strings; a count of zero or less adds
    // no pairs.
    for (int32_t i = 0; i < property_count; ++i)
    {
        m_message += ",<";
        m_message += keys[i];
        m_message += ">='";
        m_message += values[i];
        m_message += "'";
    }
    m_message += "]";
}

const char* CoreClrInitException::what() const noexcept
{
    return m_message.c_str();
}
