#pragma once
/// TUnxzer: an xz stream decoded block by block for libarchive, from its start or from any block.

#include <translators/archive/TStreamDecoder.h>
#include <translators/archive/TStreamInput.h>

#include <lzma.h>

/// xz compresses its data in blocks that depend on nothing before them, each with a header of its own
/// and a check (CRC-32, CRC-64 or SHA-256) that liblzma verifies; a stream ends with an index of its
/// blocks, checked against the footer. A stream written in one block (xz without threads) has a single
/// point, its start: only streams of several blocks (xz -T, --block-size) can be entered elsewhere.
/// Concatenated streams, with the padding xz allows between them, are one stream.
class TUnxzer : public TStreamDecoder {
public:
    TUnxzer();
    ~TUnxzer() override;

    status_t Start(BPositionIO* source, off_t start, TStreamIndex* record) override;
    status_t Resume(BPositionIO* source, off_t start, std::shared_ptr<const TStreamIndex> index,
                    uint64 out) override;
    void Rebind(BPositionIO* source) override { fInput.Rebind(source); }
    ssize_t Read(const void** buffer) override;

private:
    /// Reads a stream header; false when none is there.
    bool StreamHeader();
    /// At the start of a block or the index: sets up the block's decoder, or reads the index, the
    /// footer and what follows. B_OK with fEnded at the end.
    status_t NextBlock();

    TStreamInput fInput;
    lzma_stream fStream = LZMA_STREAM_INIT;
    lzma_stream_flags fFlags = {};
    // The block being decoded: liblzma's decoder keeps it, and writes its sizes at its end.
    lzma_block fBlock = {};
    bool fInBlock = false;
    std::unique_ptr<uint8[]> fOutput;
};
