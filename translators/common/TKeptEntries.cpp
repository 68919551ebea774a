#include <translators/common/TKeptEntries.h>

#include <translators/common/stream_io.h>
#include <translators/common/temporary_file.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr size_t kCopyBufferSize = 64 * 1024;

// Writes to the kept file from an offset on, counting what it takes.
class RegionWriter : public BDataIO {
public:
    RegionWriter(int fd, off_t offset, off_t limit) : fFd(fd), fOffset(offset), fLimit(limit) {}
    ssize_t Read(void*, size_t) override { return B_NOT_ALLOWED; }
    ssize_t Write(const void* buffer, size_t size) override {
        // More than the header said: the entry is not what it claims, and is not kept.
        if (off_t(size) > fLimit - fWritten) {
            fFailed = true;
            return B_BAD_DATA;
        }
        ssize_t done = pwrite(fFd, buffer, size, fOffset + fWritten);
        if (done < 0) {
            fFailed = true;
            return B_IO_ERROR;
        }
        fWritten += done;
        return done;
    }
    off_t Written() const { return fWritten; }
    bool Failed() const { return fFailed; }

private:
    int fFd;
    off_t fOffset;
    off_t fLimit;
    off_t fWritten = 0;
    bool fFailed = false;
};

} // namespace

TKeptEntries::~TKeptEntries() {
    if (fFd >= 0)
        close(fFd);
}

bool TKeptEntries::OpenFile() {
    if (fFd < 0)
        fFd = open_unnamed_file("kept-entries");
    return fFd >= 0;
}

off_t TKeptEntries::FreeSpace() const {
    struct statvfs st;
    if (fstatvfs(fFd, &st) != 0)
        return 0;
    return off_t(st.f_bavail) * off_t(st.f_frsize);
}

status_t TKeptEntries::Keep(int32 index, off_t size, const std::function<status_t(BDataIO*)>& fill,
                            bool* keepingFailed) {
    *keepingFailed = false;
    if (fBudget <= 0 || size < 0 || size > fBudget || Has(index) || !OpenFile())
        return B_NO_MEMORY;
    auto taken = [&] { return fPunches ? fUsed : fEnd; };
    while (taken() + size > fBudget && DropOldest()) {
    }
    if (taken() + size > fBudget)
        return B_NO_MEMORY;
    // The file system's free space counts what is kept already; at most half of what is left beyond
    // the reserve goes to one more entry, so that the work folder beside it keeps room.
    off_t spare = FreeSpace() - kFreeSpaceReserve;
    if (size > spare / 2)
        return B_NO_MEMORY;
    RegionWriter writer(fFd, fEnd, size);
    status_t status = fill(&writer);
    if (status == B_OK && writer.Written() != size)
        status = B_BAD_DATA;
    if (status != B_OK) {
        *keepingFailed = writer.Failed() && status != B_BAD_DATA;
        // What was written of it goes; the next entry is written over it.
        if (fEntries.empty())
            Clear();
        return status;
    }
    fOrder.push_back(index);
    fEntries[index] = {fEnd, size, std::prev(fOrder.end())};
    fEnd += size;
    fUsed += size;
    return B_OK;
}

off_t TKeptEntries::SizeOf(int32 index) const {
    auto entry = fEntries.find(index);
    return entry != fEntries.end() ? entry->second.size : -1;
}

status_t TKeptEntries::CopyTo(int32 index, BDataIO* destination) {
    auto entry = fEntries.find(index);
    if (entry == fEntries.end())
        return B_ENTRY_NOT_FOUND;
    auto buffer = std::make_unique_for_overwrite<char[]>(kCopyBufferSize);
    off_t offset = entry->second.offset;
    off_t left = entry->second.size;
    while (left > 0) {
        ssize_t got = pread(fFd, buffer.get(), size_t(std::min<off_t>(left, kCopyBufferSize)), offset);
        if (got <= 0) {
            Drop(entry);
            return B_IO_ERROR;
        }
        status_t status = write_fully(destination, buffer.get(), size_t(got));
        if (status != B_OK)
            return status;
        offset += got;
        left -= got;
    }
    fOrder.splice(fOrder.begin(), fOrder, entry->second.order);
    return B_OK;
}

bool TKeptEntries::DropOldest() {
    if (fOrder.empty())
        return false;
    Drop(fEntries.find(fOrder.front()));
    return true;
}

void TKeptEntries::Drop(std::map<int32, Region>::iterator entry) {
    Region region = entry->second;
    fOrder.erase(region.order);
    fEntries.erase(entry);
    fUsed -= region.size;
    if (fEntries.empty()) {
        Clear();
        return;
    }
    if (fPunches && region.size > 0 &&
        fallocate(fFd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, region.offset, region.size) != 0)
        fPunches = false;
}

void TKeptEntries::Clear() {
    fEntries.clear();
    fOrder.clear();
    fUsed = 0;
    fEnd = 0;
    if (fFd >= 0 && ftruncate(fFd, 0) != 0) {
        // A file that cannot be emptied is given up; the next entry makes a new one.
        close(fFd);
        fFd = -1;
    }
}
