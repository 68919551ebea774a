#pragma once
// Where the running test program lies, for the files the build puts beside it.

#include <climits>
#include <filesystem>
#include <string>
#include <unistd.h>

/// The folder of the running program (/proc/self/exe); empty when it cannot be read.
inline std::string executable_folder() {
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    buffer[length > 0 ? length : 0] = '\0';
    return std::filesystem::path(buffer).parent_path().string();
}
