/*
 * Implements the Linux host services over libc, the dlopen family and the POSIX directory API.
 * Both output helpers end every line with "\r\n", and the loader functions are thin dlopen, dlsym
 * and dlclose calls. Two directory scans share the dot-entry and real-directory filters: one picks
 * the highest-versioned runtime folder that holds a given file, and the other collects the product
 * assembly folders.
 */
#include "host/pal.nix.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "host/netcore_version.h"
#include "host/netcore_version_parser.h"

namespace pal
{
void out_vprintf(const char* format, va_list args)
{
    std::vfprintf(stdout, format, args);
    std::fputs("\r\n", stdout);
}

void err_vprintf(const char* format, va_list args)
{
    std::vfprintf(stderr, format, args);
    std::fputs("\r\n", stderr);
}

bool getenv(const char* name, std::string& value)
{
    const char* text = ::getenv(name);
    if (text == nullptr)
    {
        value.clear();
        return false;
    }
    value = text;
    // An empty value reports false, so callers treat an empty variable like an unset one.
    return !value.empty();
}

int to_int(const std::string& text)
{
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

bool is_file_exists(const std::string& path)
{
    std::ifstream file(path);
    return file.is_open();
}

std::string get_entry_point_exe()
{
    // A target of 4095 bytes or more may have been cut by readlink: treat it as unreadable
    // rather than hand out a wrong folder.
    const size_t max_len = 4095;
    char buffer[max_len + 1];
    ssize_t len = ::readlink("/proc/self/exe", buffer, max_len);
    if (len < 0 || static_cast<size_t>(len) >= max_len)
        return std::string();
    buffer[len] = '\0';
    return std::string(buffer, static_cast<size_t>(len));
}

void* load_library(const char* path)
{
    // RTLD_GLOBAL makes the wrapper's symbols available to the libraries loaded after it.
    return ::dlopen(path, RTLD_NOW | RTLD_GLOBAL);
}

std::string last_load_error()
{
    const char* text = ::dlerror();
    return text != nullptr ? text : "";
}

bool get_module(const char* path, void*& handle)
{
    // RTLD_NOLOAD returns a handle only for a library already resident, and that handle counts as
    // a reference like any other dlopen.
    handle = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    return handle != nullptr;
}

int free_library(void* handle)
{
    return ::dlclose(handle);
}

void* get_symbol(void* handle, const char* name)
{
    return ::dlsym(handle, name);
}

namespace
{
// Folder + name, with a '/' between them unless the folder already ends with one.
std::string sub_folder(const std::string& folder, const char* name)
{
    std::string path = folder;
    // sub_folder("/opt", "a") and sub_folder("/opt/", "a") both give "/opt/a"; an empty folder
    // gives "/a".
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    path.append(name);
    return path;
}

// Real directories only: links are skipped. Entries whose type the file system does not
// report are checked with lstat, so the scans work on every file system.
bool is_real_directory(const std::string& folder, const dirent* entry)
{
    if (entry->d_type == DT_DIR)
        return true;
    if (entry->d_type != DT_UNKNOWN)
        return false;
    struct stat info;
    if (::lstat(sub_folder(folder, entry->d_name).c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode);
}

bool is_dot_entry(const char* name)
{
    // Matches only "." and ".."; other names that start with a dot, such as ".cache", are still
    // scanned.
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}
} // namespace

bool get_major_netcore_path(const std::string& base, const std::string& wrap_name, std::string& out)
{
    DIR* dir = ::opendir(base.c_str());
    if (dir == nullptr)
        return false;
    std::vector<NetcoreFolder<std::string>> folders;
    while (const dirent* entry = ::readdir(dir))
    {
        if (is_dot_entry(entry->d_name) || !is_real_directory(base, entry))
            continue;
        NetcoreVersion version;
        if (try_parse(entry->d_name, version))
            folders.emplace_back(version, entry->d_name);
    }
    ::closedir(dir);

    // Sorting ascending and walking backwards tries the newest version first, e.g. netcore6.0
    // before netcore3.1; "netcore3.1" and "netcore3.01" parse alike and keep no set order.
    std::sort(folders.begin(), folders.end());
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
    {
        std::string folder = sub_folder(base, it->name().c_str());
        // The first folder from the top that holds the file wins, and a newer folder without it is
        // passed over.
        if (is_file_exists(folder + "/" + wrap_name))
        {
            out = folder;
            return true;
        }
    }
    return false;
}

void get_app_folders(const std::string& folder, bool debug, std::vector<std::string>& list)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir))
    {
        if (is_dot_entry(entry->d_name) || !is_real_directory(folder, entry))
            continue;
        std::string path = sub_folder(folder, entry->d_name);
        if (debug)
        {
            path.append("/debug");
            if (!is_file_exists(path))
                continue;
        }
        // Front insertion reverses the listing order while easel goes to the back. For example,
        // the listing a, easel, b gives b, a, easel.
        if (std::string(entry->d_name) == "easel")
            list.push_back(path);
        else
            list.insert(list.begin(), path);
    }
    ::closedir(dir);
}
} // namespace pal
