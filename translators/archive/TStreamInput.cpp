/*
 * Refills a fixed buffer from the source only when a decoder asks for more than is left unread,
 * keeping the leftover bytes in front of the new ones.
 */
#include <translators/archive/TStreamInput.h>

#include <translators/common/stream_io.h>

#include <cstring>

TStreamInput::TStreamInput(size_t capacity)
    : fCapacity(capacity), fBuffer(std::make_unique_for_overwrite<uint8[]>(capacity)), fData(fBuffer.get()) {}

void TStreamInput::SetTo(BPositionIO* source, off_t start, uint64 offset) {
    fSource = source;
    fStart = start;
    fRead = offset;
    fData = fBuffer.get();
    fSize = 0;
    fFailed = false;
}

bool TStreamInput::Need(size_t wanted) {
    if (fSize >= wanted)
        return true;
    if (fSize > 0 && fData != fBuffer.get())
        memmove(fBuffer.get(), fData, fSize);
    fData = fBuffer.get();
    while (fSize < wanted) {
        // Asks for all the free room, not just what is wanted: with 10 bytes left of 65536, up to
        // 65526.
        ssize_t got = fSource != nullptr ? read_fully(fSource, fStart + off_t(fRead), fBuffer.get() + fSize,
                                                      fCapacity - fSize)
                                         : ssize_t(B_NO_INIT);
        if (got < 0)
            fFailed = true;
        // The bytes gathered so far stay available after a false.
        if (got <= 0)
            return false;
        fRead += uint64(got);
        fSize += size_t(got);
    }
    return true;
}
