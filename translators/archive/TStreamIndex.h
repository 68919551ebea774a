#pragma once
/// TStreamIndex: places in a compressed stream where decoding can begin again without the data before
/// them, and where each tar entry's headers begin in what it decodes to, so that any entry of a tar.gz
/// or tar.bz2 is reached by decoding at most one spacing's (or one bzip2 block's) worth of data ahead
/// of it.

#include <support/SupportDefs.h>

#include <cstddef>
#include <string_view>
#include <vector>

/// Built once, by the reader that walks the whole stream (the listing), then only read: a built index
/// may be shared by any number of threads. The points live in memory (a few dozen bytes each, one
/// per spacing of decoded data); the 32 KiB of history each gzip point needs live in an unnamed
/// temporary file that goes with the index. What a point's fields mean beyond `out` is the decoder's
/// (TStreamDecoder) that recorded it.
class TStreamIndex {
public:
    /// Decoded bytes between two points: what reaching an entry may cost beyond the entry itself.
    static constexpr uint64 kDefaultSpacing = uint64(1) << 20;
    /// The history deflate may refer back to.
    static constexpr size_t kWindowSize = 32768;

    /// A place to begin decoding at.
    struct Point {
        /// Decoded bytes before it.
        uint64 out;
        /// gzip: the first whole input byte after it; bzip2: the byte its block's first bit is in.
        uint64 in;
        /// gzip, inside a deflate stream: the bits of the byte before `in` still to be read (0 to 7);
        /// bzip2: the bit of byte `in` the block begins at (0 the highest).
        uint8 bits;
        /// gzip: a member's header, which needs no history; bzip2: unused.
        bool memberStart;
        /// bzip2: the stream's block size level ('1' to '9').
        uint8 detail;
        /// gzip: where its history lies in the window file.
        uint32 window;
    };

    explicit TStreamIndex(uint64 spacing = kDefaultSpacing) : fSpacing(spacing) {}
    ~TStreamIndex();
    TStreamIndex(const TStreamIndex&) = delete;
    TStreamIndex& operator=(const TStreamIndex&) = delete;

    uint64 Spacing() const { return fSpacing; }

    /// Records the start of a gzip member at input offset in, after out inflated bytes.
    void AddMemberStart(uint64 out, uint64 in);
    /// Records a point that needs no history (a bzip2 block).
    void AddStart(uint64 out, uint64 in, int bits, uint8 detail);
    /// Records a point inside a deflate stream; its history is first followed by second (oldest
    /// first, kWindowSize bytes together). False when the history cannot be stored: the index is then
    /// no use, and Failed() says so.
    bool AddPoint(uint64 out, uint64 in, int bits, const uint8* first, size_t firstSize, const uint8* second,
                  size_t secondSize);
    /// Whether a point was lost.
    bool Failed() const { return fFailed; }

    /// The last point at or before out; null when there is none.
    const Point* Before(uint64 out) const;
    /// Reads a point's history, kWindowSize bytes.
    bool ReadWindow(const Point& point, uint8* window) const;

    /// Records the next tar entry: where its first header begins in the decoded stream, and a hash of
    /// its stored path, which tells whether decoding from there found that entry.
    void AddEntry(uint64 headerOffset, std::string_view storedPath);
    int32 EntryCount() const { return int32(fEntryOffsets.size()); }
    /// Where entry index's headers begin; false past the last entry.
    bool EntryOffset(int32 index, uint64* offset) const;
    /// Whether storedPath is the path entry index was recorded with.
    bool EntryMatches(int32 index, std::string_view storedPath) const;

    size_t PointCount() const { return fPoints.size(); }

private:
    static uint32 PathHash(std::string_view path);

    const uint64 fSpacing;
    std::vector<Point> fPoints;
    // Two arrays rather than one of pairs: 12 bytes an entry instead of a padded 16.
    std::vector<uint64> fEntryOffsets;
    std::vector<uint32> fEntryHashes;
    int fWindows = -1;
    uint32 fWindowCount = 0;
    bool fFailed = false;
};
