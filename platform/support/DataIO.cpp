/*
 * Implements sequential reading and writing on top of positioned access, and two in-memory
 * streams. Read and Write take the current position, call the stream's ReadAt or WriteAt and then
 * Seek past the bytes moved. BMemoryIO works in a caller's buffer of fixed capacity, BMallocIO in
 * a heap block that WriteAt enlarges through SetSize. Both accept a position beyond their length,
 * where reading returns 0.
 */
#include <support/DataIO.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

BDataIO::~BDataIO() = default;

ssize_t BPositionIO::Read(void* buffer, size_t size) {
    off_t position = Position();
    ssize_t result = ReadAt(position, buffer, size);
    // Only the bytes really moved count; a negative status or 0 leaves the position where it was.
    if (result > 0)
        Seek(position + result, SEEK_SET);
    return result;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size) {
    off_t position = Position();
    ssize_t result = WriteAt(position, buffer, size);
    if (result > 0)
        Seek(position + result, SEEK_SET);
    return result;
}

status_t BPositionIO::SetSize(off_t) {
    return B_ERROR;
}

status_t BPositionIO::GetSize(off_t* size) const {
    if (size == nullptr)
        return B_BAD_VALUE;
    // Seeking does not change the stream's contents, only its position, which is put back.
    auto* self = const_cast<BPositionIO*>(this);
    off_t current = self->Position();
    off_t end = self->Seek(0, SEEK_END);
    self->Seek(current, SEEK_SET);
    if (end < 0)
        return status_t(end);
    *size = end;
    return B_OK;
}

namespace {

// Computes a seek target, or -1 when it would be negative or overflow.
off_t seek_target(off_t position, uint32 seekMode, off_t current, off_t end) {
    off_t base;
    switch (seekMode) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = current;
        break;
    case SEEK_END:
        base = end;
        break;
    default:
        return -1;
    }
    // The limit is tested by subtraction, so the sum is not formed when it would overflow. A
    // target past the end is accepted: SEEK_END with 5 and an end of 10 gives 15.
    if ((position > 0 && base > std::numeric_limits<off_t>::max() - position) || base + position < 0)
        return -1;
    return base + position;
}

// ReadAt over the first length bytes of data.
ssize_t read_memory(const char* data, size_t length, off_t position, void* buffer, size_t size) {
    if (buffer == nullptr || position < 0)
        return B_BAD_VALUE;
    // This also covers an empty BMallocIO, whose fData is null. Past this check, a length of 10,
    // position 8 and size 5 read 2 bytes.
    if (size_t(position) >= length)
        return 0;
    size_t count = std::min(size, length - size_t(position));
    memcpy(buffer, data + position, count);
    return ssize_t(count);
}

status_t report_size(size_t length, off_t* size) {
    if (size == nullptr)
        return B_BAD_VALUE;
    *size = off_t(length);
    return B_OK;
}

} // namespace

BMemoryIO::BMemoryIO(void* data, size_t length)
    : fReadOnly(false), fBuffer(static_cast<char*>(data)), fLength(length), fBufferSize(length),
      fPosition(0) {}

// The const is cast away only to share the field; fReadOnly makes WriteAt and SetSize refuse
// before anything is changed.
BMemoryIO::BMemoryIO(const void* data, size_t length)
    : fReadOnly(true), fBuffer(const_cast<char*>(static_cast<const char*>(data))), fLength(length),
      fBufferSize(length), fPosition(0) {}

ssize_t BMemoryIO::ReadAt(off_t position, void* buffer, size_t size) {
    return read_memory(fBuffer, fLength, position, buffer, size);
}

ssize_t BMemoryIO::WriteAt(off_t position, const void* buffer, size_t size) {
    if (fReadOnly)
        return B_NOT_ALLOWED;
    if (buffer == nullptr || position < 0)
        return B_BAD_VALUE;
    if (size_t(position) >= fBufferSize)
        return 0;
    // Writes are cut at the capacity, not at the visible length: with a capacity of 8, 4 bytes at
    // position 6 store 2.
    size_t count = std::min(size, fBufferSize - size_t(position));
    memcpy(fBuffer + position, buffer, count);
    fLength = std::max(fLength, size_t(position) + count);
    return ssize_t(count);
}

off_t BMemoryIO::Seek(off_t position, uint32 seekMode) {
    off_t target = seek_target(position, seekMode, off_t(fPosition), off_t(fLength));
    if (target < 0)
        return B_BAD_VALUE;
    fPosition = size_t(target);
    return target;
}

off_t BMemoryIO::Position() const {
    return off_t(fPosition);
}

status_t BMemoryIO::SetSize(off_t size) {
    if (fReadOnly)
        return B_NOT_ALLOWED;
    if (size < 0 || size_t(size) > fBufferSize)
        return B_BAD_VALUE;
    // Growing uncovers whatever bytes the buffer already holds; nothing is cleared.
    fLength = size_t(size);
    return B_OK;
}

status_t BMemoryIO::GetSize(off_t* size) const {
    return report_size(fLength, size);
}

BMallocIO::BMallocIO() : fBlockSize(256), fMallocSize(0), fLength(0), fData(nullptr), fPosition(0) {}

BMallocIO::~BMallocIO() {
    free(fData);
}

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size) {
    return read_memory(fData, fLength, position, buffer, size);
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size) {
    if (buffer == nullptr || position < 0)
        return B_BAD_VALUE;
    // Returns before the growth below, so an empty write past the end does not lengthen the
    // stream.
    if (size == 0)
        return 0;
    if (size_t(position) > std::numeric_limits<size_t>::max() - size)
        return B_NO_MEMORY;
    size_t end = size_t(position) + size;
    if (end > fLength) {
        // SetSize zeroes everything from the old length on, so a gap before position reads as
        // zeros.
        status_t status = SetSize(off_t(end));
        if (status != B_OK)
            return status;
    }
    memcpy(fData + position, buffer, size);
    return ssize_t(size);
}

off_t BMallocIO::Seek(off_t position, uint32 seekMode) {
    off_t target = seek_target(position, seekMode, fPosition, off_t(fLength));
    if (target < 0)
        return B_BAD_VALUE;
    fPosition = target;
    return target;
}

off_t BMallocIO::Position() const {
    return fPosition;
}

status_t BMallocIO::SetSize(off_t size) {
    if (size < 0)
        return B_BAD_VALUE;
    size_t newLength = size_t(size);
    if (newLength == 0) {
        free(fData);
        fData = nullptr;
        fMallocSize = 0;
        fLength = 0;
        return B_OK;
    }
    // Rounds up to whole blocks: 300 bytes with blocks of 256 need 512.
    size_t newMallocSize = (newLength + fBlockSize - 1) / fBlockSize * fBlockSize;
    // Memory is given back only when less than half of it is needed, so 1024 bytes stay for a need
    // of 512 and shrink for 256.
    if (newMallocSize > fMallocSize || newMallocSize < fMallocSize / 2) {
        // Grow geometrically so that many small writes stay linear in total.
        if (newMallocSize > fMallocSize)
            newMallocSize = std::max(newMallocSize, std::min(fMallocSize * 2, newMallocSize + (64u << 20)));
        // realloc may move the block, which makes pointers from Buffer() stale. On failure the old
        // block and length stay as they were.
        char* data = static_cast<char*>(realloc(fData, newMallocSize));
        if (data == nullptr)
            return B_NO_MEMORY;
        fData = data;
        fMallocSize = newMallocSize;
    }
    // Also clears bytes left over from before an earlier shrink.
    if (newLength > fLength)
        memset(fData + fLength, 0, newLength - fLength);
    fLength = newLength;
    return B_OK;
}

status_t BMallocIO::GetSize(off_t* size) const {
    return report_size(fLength, size);
}

// SetSize divides by the block size, so 0 is turned into 1.
void BMallocIO::SetBlockSize(size_t blockSize) {
    fBlockSize = blockSize == 0 ? 1 : blockSize;
}
