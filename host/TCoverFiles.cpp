/*
 * Copies the picture embedded in a track into a numbered file of its own and returns the path. The
 * temporary folder is made for the first track that has a picture, and each new picture replaces
 * the file before it, so the destructor has at most one file to unlink before rmdir, which needs
 * an empty folder.
 */
#include <host/TCoverFiles.h>

#include <host/media_module.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

TCoverFiles::~TCoverFiles() {
    if (!fCurrent.empty())
        unlink(fCurrent.c_str());
    if (!fFolder.empty())
        rmdir(fFolder.c_str());
}

std::string TCoverFiles::Write(const std::string& track) {
    std::string bytes, suffix;
    if (!embedded_picture_of(track, bytes, suffix))
        return {};
    if (fFolder.empty()) {
        const char* base = getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/kestrune-covers-XXXXXX";
        // mkdtemp fills in the X's of pattern in place; after a failure fFolder stays empty and
        // the next call tries again.
        if (mkdtemp(pattern.data()) == nullptr)
            return {};
        fFolder = pattern;
    }
    if (!fCurrent.empty()) {
        unlink(fCurrent.c_str());
        fCurrent.clear();
    }
    // A new name for each picture, so that a front end never shows an old one under a new name.
    const std::string path = fFolder + "/cover-" + std::to_string(++fCount) + "." + suffix;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return {};
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    close(fd);
    // A partly written picture is removed, and fCurrent stays empty.
    if (written != bytes.size()) {
        unlink(path.c_str());
        return {};
    }
    fCurrent = path;
    return path;
}
