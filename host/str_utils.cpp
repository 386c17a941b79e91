/*
 * Two string helpers: a check that text is non-empty and made only of the ASCII digits 0 to 9, and
 * a bounded substring copy that also stops at the first embedded NUL.
 */
#include "host/str_utils.h"

bool str_is_digits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

std::string str_substr(const std::string& text, std::string::size_type pos,
                       std::string::size_type count)
{
    std::string::size_type end = text.size();
    // end - pos is the room left after pos, so pos must not exceed size(); count is honoured only
    // when it is smaller than that room.
    if (count != std::string::npos && count < end - pos)
        end = pos + count;
    std::string result;
    for (std::string::size_type i = pos; i < end && text[i] != '\0'; ++i)
        result.push_back(text[i]);
    return result;
}
