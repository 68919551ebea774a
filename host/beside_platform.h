#pragma once
/// Where the modules the players load on demand lie: beside the platform library, wherever the
/// install or the build tree put it.

#include <storage/FindDirectory.h>

#include <dlfcn.h>
#include <string>

/// The path of the file `name` in the platform library's folder; `name` alone when that folder
/// cannot be told.
inline std::string path_beside_platform(const char* name) {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&open_private_temp_folder), &info) == 0 || info.dli_fname == nullptr)
        return name;
    const std::string platform = info.dli_fname;
    const size_t slash = platform.rfind('/');
    return slash == std::string::npos ? std::string(name) : platform.substr(0, slash + 1) + name;
}
