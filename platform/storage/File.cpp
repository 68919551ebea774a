/*
 * Opens files and moves their bytes with plain system calls on the descriptor held by BNode. The
 * SetTo forms turn the open mode into open() flags with FlagsFor, open through a BNode helper,
 * store descriptor and status with Adopt, and let AfterOpen place the starting position. Reads
 * share read_retrying and writes share write_all, which deal with interrupted calls. Read, Write
 * and Seek work on the descriptor's own position, while ReadAt and WriteAt leave it alone.
 */
#include <storage/File.h>

#include <storage/Directory.h>
#include <storage/Entry.h>
#include <storage/entry_ref.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Asks again when a signal interrupts the read.
template <typename Read> ssize_t read_retrying(Read read) {
    // A read may return fewer bytes than asked for, and 0 at the end of the file; only an
    // interrupted call is repeated.
    for (;;) {
        ssize_t got = read();
        if (got >= 0)
            return got;
        if (errno != EINTR)
            return status_from_errno(errno);
    }
}

// A short write (a full disk, a signal) is carried on, so a caller sees all bytes or an error.
// write(done) writes the bytes from done on.
template <typename Write> ssize_t write_all(size_t size, Write write) {
    size_t done = 0;
    // A size of 0 skips the loop and returns 0 without a system call.
    while (done < size) {
        ssize_t put = write(done);
        if (put < 0 && errno == EINTR)
            continue;
        // Once some bytes are written, a later failure returns their count and not the error: of
        // 100 bytes, 60 written and then a full disk gives 60. The error itself is returned only
        // when nothing was written. A write that returns 0 also stops here, as it would otherwise
        // loop forever.
        if (put <= 0)
            return done > 0 ? ssize_t(done) : (put < 0 ? status_from_errno(errno) : B_IO_ERROR);
        done += size_t(put);
    }
    return ssize_t(done);
}

} // namespace

BFile::BFile() = default;

// BFile has no fields of its own, so BNode does the copying and the BPositionIO base starts fresh.
BFile::BFile(const BFile& file) : BNode(file), BPositionIO() {}

BFile::BFile(const entry_ref* ref, uint32 openMode) : BFile() {
    SetTo(ref, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode) : BFile() {
    SetTo(entry, openMode);
}

BFile::BFile(const char* path, uint32 openMode) : BFile() {
    SetTo(path, openMode);
}

BFile::BFile(const BDirectory* dir, const char* path, uint32 openMode) : BFile() {
    SetTo(dir, path, openMode);
}

BFile::~BFile() = default;

BFile& BFile::operator=(const BFile& file) {
    BNode::operator=(file);
    return *this;
}

status_t BFile::FlagsFor(uint32 openMode, int* flags) {
    int access;
    // The access is a number in the low two bits, not a set of flags, so the fourth combination
    // has no meaning and is refused.
    switch (openMode & 0x3) {
    case B_READ_ONLY:
        access = O_RDONLY;
        break;
    case B_WRITE_ONLY:
        access = O_WRONLY;
        break;
    case B_READ_WRITE:
        access = O_RDWR;
        break;
    default:
        return B_BAD_VALUE;
    }
    *flags = access | O_CLOEXEC | O_NOCTTY;
    if (openMode & B_CREATE_FILE)
        *flags |= O_CREAT;
    // O_EXCL without O_CREAT is undefined for ordinary files, so B_FAIL_IF_EXISTS has no effect
    // unless B_CREATE_FILE is given too.
    if ((openMode & B_FAIL_IF_EXISTS) && (openMode & B_CREATE_FILE))
        *flags |= O_EXCL;
    if (openMode & B_ERASE_FILE)
        *flags |= O_TRUNC;
    return B_OK;
}

// Must run after Adopt, because it looks at the new status and descriptor.
void BFile::AfterOpen(uint32 openMode) {
    // At the end, not O_APPEND: the platform places only the starting position there.
    if (InitCheck() == B_OK && (openMode & B_OPEN_AT_END))
        lseek(Descriptor(), 0, SEEK_END);
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode) {
    if (ref == nullptr || ref->name == nullptr || ref->directory_path.empty()) {
        Adopt(-1, B_BAD_VALUE);
        return B_BAD_VALUE;
    }
    std::string path = ref->path();
    return SetTo(path.c_str(), openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode) {
    int flags = 0;
    int fd = -1;
    status_t status = FlagsFor(openMode, &flags);
    if (status == B_OK)
        status = OpenEntry(entry, flags, &fd, nullptr, true);
    // Reached on failure as well, so that the object takes on the new status; when the flags are
    // refused, fd is still -1.
    Adopt(fd, status);
    AfterOpen(openMode);
    return status;
}

status_t BFile::SetTo(const char* path, uint32 openMode) {
    int flags = 0;
    int fd = -1;
    status_t status = FlagsFor(openMode, &flags);
    if (status == B_OK)
        status = OpenPath(path, flags, &fd);
    Adopt(fd, status);
    AfterOpen(openMode);
    return status;
}

status_t BFile::SetTo(const BDirectory* dir, const char* path, uint32 openMode) {
    int flags = 0;
    int fd = -1;
    status_t status = FlagsFor(openMode, &flags);
    if (status == B_OK)
        status = OpenBeneath(dir, path, flags, &fd);
    Adopt(fd, status);
    AfterOpen(openMode);
    return status;
}

bool BFile::IsReadable() const {
    if (InitCheck() != B_OK)
        return false;
    int flags = fcntl(Descriptor(), F_GETFL);
    // The kernel is asked for the mode the descriptor really has. O_RDONLY is 0, so the access
    // bits must be masked and compared; testing for a set bit would never find it.
    return flags >= 0 && ((flags & O_ACCMODE) == O_RDONLY || (flags & O_ACCMODE) == O_RDWR);
}

bool BFile::IsWritable() const {
    if (InitCheck() != B_OK)
        return false;
    int flags = fcntl(Descriptor(), F_GETFL);
    return flags >= 0 && ((flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR);
}

ssize_t BFile::Read(void* buffer, size_t size) {
    if (InitCheck() != B_OK)
        return InitCheck();
    if (buffer == nullptr && size > 0)
        return B_BAD_VALUE;
    return read_retrying([&] { return read(Descriptor(), buffer, size); });
}

ssize_t BFile::Write(const void* buffer, size_t size) {
    if (InitCheck() != B_OK)
        return InitCheck();
    if (buffer == nullptr && size > 0)
        return B_BAD_VALUE;
    const char* bytes = static_cast<const char*>(buffer);
    // Only the buffer offset moves on here, since each write advances the descriptor's position by
    // itself.
    return write_all(size, [&](size_t done) { return write(Descriptor(), bytes + done, size - done); });
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size) {
    if (InitCheck() != B_OK)
        return InitCheck();
    if (position < 0 || (buffer == nullptr && size > 0))
        return B_BAD_VALUE;
    return read_retrying([&] { return pread(Descriptor(), buffer, size, position); });
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size) {
    if (InitCheck() != B_OK)
        return InitCheck();
    if (position < 0 || (buffer == nullptr && size > 0))
        return B_BAD_VALUE;
    const char* bytes = static_cast<const char*>(buffer);
    return write_all(size, [&](size_t done) {
        // pwrite leaves the position alone, so the file offset has to advance with done: if 60 of
        // 100 bytes go in at 1000, the other 40 go to 1060.
        return pwrite(Descriptor(), bytes + done, size - done, position + off_t(done));
    });
}

off_t BFile::Seek(off_t position, uint32 seekMode) {
    if (InitCheck() != B_OK)
        return InitCheck();
    if (seekMode != SEEK_SET && seekMode != SEEK_CUR && seekMode != SEEK_END)
        return B_BAD_VALUE;
    // Seeking past the end is allowed and does not grow the file until something is written there;
    // a result before the start is an error.
    off_t result = lseek(Descriptor(), position, int(seekMode));
    return result < 0 ? status_from_errno(errno) : result;
}

off_t BFile::Position() const {
    if (InitCheck() != B_OK)
        return InitCheck();
    off_t result = lseek(Descriptor(), 0, SEEK_CUR);
    return result < 0 ? status_from_errno(errno) : result;
}

status_t BFile::SetSize(off_t size) {
    if (InitCheck() != B_OK)
        return InitCheck();
    if (size < 0)
        return B_BAD_VALUE;
    // Growing the file fills it with zeros. The position does not move, so after a cut it may lie
    // beyond the new end.
    if (ftruncate(Descriptor(), size) != 0)
        return status_from_errno(errno);
    return B_OK;
}

status_t BFile::GetSize(off_t* size) const {
    // Names BNode explicitly, because a bare GetSize would call this override again without end.
    return BNode::GetSize(size);
}
