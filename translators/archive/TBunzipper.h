#pragma once
/// TBunzipper: a bzip2 stream decoded block by block for libarchive, from its start or from any block.

#include <translators/archive/TStreamDecoder.h>

#include <bzlib.h>
#include <vector>

/// bzip2 compresses blocks (up to 900 kB of input each) that depend on nothing before them, but starts
/// them at any bit and does not say where: each block is found by its 48-bit magic, copied out as a
/// stream of its own (a header, the block, an end marker with the block's CRC), and decoded by
/// libbz2, which checks the block's CRC. Read from the start, the stream's combined CRC is checked too.
/// Concatenated streams (as pbzip2 writes them) are one stream; bytes after the last that do not begin
/// another are ignored. Every block is a point of the index.
class TBunzipper : public TStreamDecoder {
public:
    TBunzipper();
    ~TBunzipper() override;

    status_t Start(BPositionIO* source, off_t start, TStreamIndex* record) override;
    status_t Resume(BPositionIO* source, off_t start, std::shared_ptr<const TStreamIndex> index,
                    uint64 out) override;
    void Rebind(BPositionIO* source) override { fSource = source; }
    ssize_t Read(const void** buffer) override;

private:
    /// Makes the input hold the bytes up to end (from the stream's start); false when it ends sooner.
    bool Have(uint64 end);
    /// count (up to 57) bits from bit on, highest first; the input must hold them.
    uint64 Bits(uint64 bit, int count) const;
    /// Reads the stream header at byte offset; false when none is there.
    bool StreamHeader(uint64 offset);
    /// Moves on to the next block, checking the stream's end on the way; B_OK with fEnded at the end.
    status_t NextBlock();
    /// The bit the next block or end marker after bit from begins at; false when there is none.
    bool FindMarker(uint64 from, uint64* marker);
    void EndBlock();
    status_t Fail(status_t status, const std::string& text);

    BPositionIO* fSource = nullptr;
    off_t fStart = 0;
    // Input bytes from fInputStart on.
    std::vector<uint8> fInput;
    uint64 fInputStart = 0;
    bool fInputEnded = false;
    // The bit the next block (or end marker) begins at.
    uint64 fBit = 0;
    uint8 fLevel = '9';
    // The stream's combined CRC so far, checked at its end when the stream was read from its start.
    uint32 fCombined = 0;
    bool fCheckCombined = false;
    // The block being decoded, as a stream of its own.
    std::vector<uint8> fBlock;
    bz_stream fStream = {};
    bool fDecoding = false;
    std::unique_ptr<char[]> fOutput;
};
