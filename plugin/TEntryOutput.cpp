#include <plugin/TEntryOutput.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr size_t kPieceSize = 64 * 1024;
/// Kept free for everyone else: a twentieth of the file system, at most 64 MiB.
constexpr off_t kMostReserve = off_t(64) << 20;
/// No file system a player writes to holds a single file of an exbibyte: an entry that announces that
/// much is the archive's error, not a lack of space.
constexpr off_t kImpossibleSize = off_t(1) << 60;

} // namespace

std::string format_size(off_t bytes) {
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    double value = double(bytes) / 1024;
    size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    snprintf(text, sizeof(text), "%.1f %s", value, kUnits[unit]);
    return text;
}

TEntryOutput::TEntryOutput(int fd, std::function<bool()> stopped, off_t most)
    : fFd(fd), fShouldStop(std::move(stopped)) {
    struct statvfs vfs;
    if (fstatvfs(fd, &vfs) == 0) {
        fFree = off_t(vfs.f_bavail) * off_t(vfs.f_frsize);
        const off_t total = off_t(vfs.f_blocks) * off_t(vfs.f_frsize);
        fLimit = std::max<off_t>(0, fFree - std::min(kMostReserve, total / 20));
    } else {
        // Without a figure, only the file system's own refusal bounds the entry.
        fFree = fLimit = std::numeric_limits<off_t>::max();
    }
    // A file size limit (ulimit -f) is space the entry does not have either; stopping before it also
    // spares the process the signal that a write past it raises.
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < rlim_t(std::numeric_limits<off_t>::max())) {
        fFree = std::min(fFree, off_t(limit.rlim_cur));
        fLimit = std::min(fLimit, off_t(limit.rlim_cur));
    }
    if (most < fLimit) {
        fLimit = std::max<off_t>(0, most);
        fFree = std::min(fFree, fLimit);
    }
}

void TEntryOutput::RefuseForSpace(off_t needed, bool atLeast) {
    fRefusal = TArchiveFailure(kCauseNoSpace, std::string("needs ") + (atLeast ? "more than " : "") +
                                                  format_size(needed) + ", " + format_size(fFree) + " free");
}

ssize_t TEntryOutput::ReadAt(off_t position, void* buffer, size_t size) {
    const ssize_t got = pread(fFd, buffer, size, position);
    return got < 0 ? ssize_t(status_from_errno(errno)) : got;
}

ssize_t TEntryOutput::WriteAt(off_t position, const void* buffer, size_t size) {
    if (position < 0)
        return B_BAD_VALUE;
    const char* bytes = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < size) {
        if (fShouldStop && fShouldStop()) {
            fStopped = true;
            return B_CANCELED;
        }
        const size_t piece = std::min(kPieceSize, size - done);
        const off_t end = position + off_t(done + piece);
        if (end > fLimit) {
            RefuseForSpace(end, true);
            return B_DEVICE_FULL;
        }
        const ssize_t written = pwrite(fFd, bytes + done, piece, position + off_t(done));
        if (written < 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            // A per-process file size limit says the same to the user as a full disk.
            if (error == ENOSPC || error == EDQUOT || error == EFBIG) {
                RefuseForSpace(end, true);
                return B_DEVICE_FULL;
            }
            return done > 0 ? ssize_t(done) : ssize_t(status_from_errno(error));
        }
        done += size_t(written);
        fFileSize = std::max(fFileSize, position + off_t(done));
        fSize = std::max(fSize, fFileSize);
    }
    return ssize_t(done);
}

off_t TEntryOutput::Seek(off_t position, uint32 seekMode) {
    off_t base = 0;
    if (seekMode == SEEK_CUR) {
        base = fPosition;
    } else if (seekMode == SEEK_END) {
        if (GetSize(&base) != B_OK)
            return B_ERROR;
    } else if (seekMode != SEEK_SET) {
        return B_BAD_VALUE;
    }
    if (base + position < 0)
        return B_BAD_VALUE;
    fPosition = base + position;
    return fPosition;
}

off_t TEntryOutput::Position() const {
    return fPosition;
}

status_t TEntryOutput::SetSize(off_t size) {
    if (size < 0)
        return B_BAD_VALUE;
    if (size >= kImpossibleSize) {
        fRefusal = TArchiveFailure(kCauseImpossibleSize, format_size(size));
        return B_BAD_DATA;
    }
    if (size > fLimit) {
        RefuseForSpace(size, false);
        return B_DEVICE_FULL;
    }
    if (size < fFileSize) {
        if (ftruncate(fFd, size) != 0)
            return status_from_errno(errno);
        fFileSize = size;
    }
    fSize = size;
    return B_OK;
}

status_t TEntryOutput::GetSize(off_t* size) const {
    if (size == nullptr)
        return B_BAD_VALUE;
    *size = fSize;
    return B_OK;
}

status_t TEntryOutput::Finish() {
    if (fFileSize >= fSize)
        return B_OK;
    if (ftruncate(fFd, fSize) != 0)
        return status_from_errno(errno);
    fFileSize = fSize;
    return B_OK;
}
