#pragma once
/// TStreamInput: the compressed bytes a stream decoder works through, read from its source in blocks.

#include <support/DataIO.h>

#include <memory>

/// A buffer over the source from some offset of the stream on, consumed from the front. Not
/// thread-safe; the source may be swapped (Rebind) for one that reads the same bytes.
class TStreamInput {
public:
    explicit TStreamInput(size_t capacity = 64 * 1024);

    /// Reads source's stream, which begins at start, from offset on; nothing is buffered yet.
    void SetTo(BPositionIO* source, off_t start, uint64 offset);
    void Rebind(BPositionIO* source) { fSource = source; }

    /// Makes at least wanted bytes (no more than the capacity) available. False when the source ends
    /// first, or fails (then Failed()).
    bool Need(size_t wanted);
    const uint8* Data() const { return fData; }
    size_t Size() const { return fSize; }
    void Consume(size_t count) {
        fData += count;
        fSize -= count;
    }
    /// The offset of the first available byte in the stream.
    uint64 Offset() const { return fRead - fSize; }
    bool Failed() const { return fFailed; }

private:
    BPositionIO* fSource = nullptr;
    off_t fStart = 0;
    const size_t fCapacity;
    std::unique_ptr<uint8[]> fBuffer;
    const uint8* fData;
    size_t fSize = 0;
    // Bytes of the stream read into the buffer so far.
    uint64 fRead = 0;
    bool fFailed = false;
};
