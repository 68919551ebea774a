/*
 * Finds the executable's folder through Linux's /proc/self/exe link; readlink adds no NUL, so a
 * byte is kept for it.
 */
#include <host/program_folder.h>

#include <climits>
#include <filesystem>
#include <unistd.h>

std::string program_folder() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return {};
    self[length] = '\0';
    return std::filesystem::path(self).parent_path().string();
}
