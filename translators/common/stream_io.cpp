/*
 * Loops over partial transfers so that callers see whole ones, and adjusts a destination's size
 * before and after a copy.
 */
#include <translators/common/stream_io.h>

#include <cstdint>

ssize_t read_fully(BPositionIO* source, off_t position, void* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t got = source->ReadAt(position + off_t(done), static_cast<uint8*>(buffer) + done, size - done);
        // An error after some bytes were read yields the count instead: 300 of 512 bytes and then
        // a failure returns 300, so callers must compare the count with what they asked for.
        if (got < 0)
            return done > 0 ? ssize_t(done) : got;
        if (got == 0)
            break;
        done += size_t(got);
    }
    return ssize_t(done);
}

status_t write_fully(BDataIO* destination, const void* data, size_t size) {
    auto* bytes = static_cast<const uint8*>(data);
    while (size > 0) {
        ssize_t written = destination->Write(bytes, size);
        if (written < 0)
            return status_t(written);
        if (written == 0)
            return B_IO_ERROR;
        bytes += written;
        size -= size_t(written);
    }
    return B_OK;
}

status_t announce_size(BPositionIO* destination, off_t size) {
    off_t at = destination->Position();
    // Subtracting from INT64_MAX keeps the test itself from overflowing, as at + size could.
    if (at < 0 || size < 0 || size > INT64_MAX - at)
        return B_OK;
    status_t status = destination->SetSize(at + size);
    // B_ERROR is what a stream without SetSize answers.
    return status == B_ERROR || status == B_UNSUPPORTED ? status_t(B_OK) : status;
}

void end_at_position(BPositionIO* destination) {
    off_t at = destination->Position();
    off_t size = 0;
    // This only ever shrinks the destination; one that already ends at the position or before it
    // is left alone.
    if (at >= 0 && destination->GetSize(&size) == B_OK && size > at)
        destination->SetSize(at);
}
