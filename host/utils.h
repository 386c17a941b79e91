#pragma once

#include <string>
#include <vector>

#include "host/pal.nix.h"

// Path and list helpers of the host.
namespace pal
{
// An empty path becomes `part`; otherwise path + "/" + part ('/' added even after a '/').
void path_append(std::string& path, const std::string& part);

template <typename First, typename... Rest>
std::string build_path(const std::string& base, const First& part, const Rest&... parts)
{
    std::string result = base;
    path_append(result, part);
    (path_append(result, parts), ...);
    return result;
}

// The part before the last '/'; empty when there is no '/' (so "/x" also gives "").
std::string path_get_directory(const std::string& path);

bool path_is_relative(const std::string& path);

// Items joined by `sep`, nothing at either end; in unique mode repeated items are dropped
// (the first occurrence wins).
std::string join(const std::vector<std::string>& list, char sep, bool unique);
std::string join_unique(const std::vector<std::string>& list, char sep);

// Joins the items, making relative ones (empty or not starting with '/') relative to `base`.
std::string join_to_full_path(const std::string& base, const std::vector<std::string>& list,
                              char sep);
} // namespace pal
