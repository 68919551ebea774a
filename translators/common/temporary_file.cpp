/*
 * Tries the folder in TMPDIR, then /tmp, and turns to a file in memory when the variable is unset
 * or empty and neither folder works.
 */
#include <translators/common/temporary_file.h>

#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <sys/mman.h>

int open_unnamed_file(const char* memfdName) {
    const char* folder = getenv("TMPDIR");
    for (const char* candidate : {folder, "/tmp"}) {
        if (candidate == nullptr || *candidate == '\0')
            continue;
        int fd = open(candidate, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
    }
    return memfd_create(memfdName, MFD_CLOEXEC);
}
