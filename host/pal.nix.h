#pragma once

#include <cstdarg>
#include <string>
#include <vector>

// Operating-system services of the host on Linux: console output, environment, files,
// the running executable, dynamic loading and the runtime/assembly folder scans.
namespace pal
{
// printf-formats to standard output (or error) and ends the line with "\r\n"; no flush.
void out_vprintf(const char* format, va_list args);
void err_vprintf(const char* format, va_list args);

// Unset: `value` is cleared and the result is false. Set: `value` receives the text and the
// result tells whether it is non-empty.
bool getenv(const char* name, std::string& value);

// strtol base-10 rules (blanks and a sign accepted, stops at the first non-digit, 0 for no
// digits), truncated to 32 bits.
int to_int(const std::string& text);

// True when the path opens as an input file stream (also true for a readable directory).
bool is_file_exists(const std::string& path);

// Target of /proc/self/exe; empty when the link cannot be read or does not fit 4095 bytes.
std::string get_entry_point_exe();

// dlopen(RTLD_NOW | RTLD_GLOBAL); null on failure.
void* load_library(const char* path);
// The loader's text for its most recent failure (dlerror), or "" when it has none.
std::string last_load_error();
// Finds a library already resident under this path without loading it.
bool get_module(const char* path, void*& handle);
int free_library(void* handle);
void* get_symbol(void* handle, const char* name);

// Highest "netcore<major>.<minor>" sub-folder of `base` that holds `wrap_name`; `out` is left
// unchanged when there is none.
bool get_major_netcore_path(const std::string& base, const std::string& wrap_name,
                            std::string& out);

// Adds the product assembly folders below `folder`: its sub-folders in reverse listing order,
// then "easel". In debug mode each sub-folder's "debug" folder is used, when it exists.
void get_app_folders(const std::string& folder, bool debug, std::vector<std::string>& list);
} // namespace pal
