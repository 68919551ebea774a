#pragma once
// A zip whose one entry, inflated, is the zip itself (make_zip_quine.py writes it).

#include <string>
#include <sys/wait.h>
#include <unistd.h>

/// Writes the zip at `path` with its entry named `entryName`; false when the writer failed.
inline bool write_zip_quine(const std::string& path, const std::string& entryName) {
    const pid_t child = fork();
    if (child == 0) {
        execlp("python3", "python3", KESTRUNE_ZIP_QUINE_SCRIPT, path.c_str(), entryName.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
