#pragma once
// How far an extraction has come: the largest file in a folder tree, counting the files a process
// holds open there. An entry is written into a file without a name until it is whole, which only
// the writing process's descriptors show ("<folder>/#<inode> (deleted)" in /proc).

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

/// The size of the largest regular file below `folder`, named there or held open there by `pid`; 0
/// when there is none. A file gone between two looks counts as not there yet.
inline uintmax_t largest_growing_file(const std::string& folder, pid_t pid = getpid()) {
    uintmax_t largest = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // file_size says uintmax_t(-1) for a file that went meanwhile.
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            const uintmax_t size = it->file_size(sizeError);
            if (!sizeError)
                largest = std::max(largest, size);
        }
    }
    const std::string descriptors = "/proc/" + std::to_string(pid) + "/fd";
    const std::string prefix = folder.ends_with("/") ? folder : folder + "/";
    std::error_code listError;
    for (const auto& entry : std::filesystem::directory_iterator(descriptors, listError)) {
        std::error_code linkError;
        const std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
        struct stat st;
        if (!linkError && target.starts_with(prefix) && stat(entry.path().c_str(), &st) == 0 &&
            S_ISREG(st.st_mode))
            largest = std::max(largest, uintmax_t(st.st_size));
    }
    return largest;
}
