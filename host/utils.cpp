/*
 * String helpers in pal for '/'-separated paths and separator-joined lists: appending and
 * splitting paths, and joining string lists, optionally dropping repeats or resolving relative
 * entries against a base through build_path.
 */
#include "host/utils.h"

#include <algorithm>

namespace pal
{
void path_append(std::string& path, const std::string& part)
{
    if (path.empty())
    {
        path = part;
        return;
    }
    path.push_back('/');
    path.append(part);
}

std::string path_get_directory(const std::string& path)
{
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return path.substr(0, slash);
}

bool path_is_relative(const std::string& path)
{
    return path.empty() || path[0] != '/';
}

std::string join(const std::vector<std::string>& list, char sep, bool unique)
{
    std::string result;
    std::vector<std::string> written;
    bool first = true;
    for (const std::string& item : list)
    {
        if (unique)
        {
            // Linear search over the items kept so far, so unique mode is quadratic in list
            // length; a repeat is dropped and the first occurrence keeps its place.
            if (std::find(written.begin(), written.end(), item) != written.end())
                continue;
            written.push_back(item);
        }
        if (!first)
            result.push_back(sep);
        result.append(item);
        first = false;
    }
    return result;
}

std::string join_unique(const std::vector<std::string>& list, char sep)
{
    return join(list, sep, true);
}

std::string join_to_full_path(const std::string& base, const std::vector<std::string>& list,
                              char sep)
{
    std::string result;
    for (const std::string& item : list)
    {
        // An empty item counts as relative, so it becomes base plus a trailing '/'.
        result.append(path_is_relative(item) ? build_path(base, item) : item);
        result.push_back(sep);
    }
    // Every item was followed by sep, and this strips every trailing sep, including any that ended
    // the last item itself; e.g. {"a","b"} with ':' gives "a:b:" and then "a:b". An empty list
    // finds nothing and stays empty.
    std::string::size_type last = result.find_last_not_of(sep);
    if (last != std::string::npos)
        result.erase(last + 1);
    return result;
}
} // namespace pal
