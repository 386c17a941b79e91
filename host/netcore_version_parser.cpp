/*
 * Recognises runtime folder names. try_parse checks the "netcore" prefix, split cuts the rest at
 * its single dot, and try_parse_int reads each side. So "netcore3.1" gives major 3 and minor 1,
 * while "netcore3", "netcore3.1.2" and "dotnet3.1" are rejected.
 */
#include "host/netcore_version_parser.h"

#include <cstdint>

#include "host/str_utils.h"

namespace
{
const char netcore_prefix[] = "netcore";
const std::string::size_type netcore_prefix_len = sizeof(netcore_prefix) - 1;
} // namespace

bool try_parse(const std::string& name, NetcoreVersion& version)
{
    // A name shorter than the prefix compares unequal, so it is rejected without reading past its
    // end.
    if (name.compare(0, netcore_prefix_len, netcore_prefix) != 0)
        return false;
    std::string parts[2];
    if (!split(str_substr(name, netcore_prefix_len, std::string::npos), parts))
        return false;
    int major = 0;
    int minor = 0;
    if (!try_parse_int(parts[0], major) || !try_parse_int(parts[1], minor))
        return false;
    version = NetcoreVersion(major, minor);
    return true;
}

bool split(const std::string& text, std::string (&parts)[2])
{
    std::string::size_type dot = text.find('.');
    if (dot == std::string::npos)
        return false;
    if (text.find('.', dot + 1) != std::string::npos)
        return false;
    parts[0] = str_substr(text, 0, dot);
    parts[1] = str_substr(text, dot + 1, std::string::npos);
    return true;
}

bool try_parse_int(const std::string& text, int& value)
{
    if (!str_is_digits(text))
        return false;
    int64_t result = 0;
    for (char c : text)
    {
        result = result * 10 + (c - '0');
        // Checked after each digit, so the 64-bit sum never overflows: "2147483647" passes, while
        // "2147483648" fails at its last digit.
        if (result > INT32_MAX)
            return false;
    }
    value = static_cast<int>(result);
    return true;
}
