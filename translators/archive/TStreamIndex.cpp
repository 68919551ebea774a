/*
 * Stores decoding points in memory and gzip history as equal slots of one unnamed file, opened at
 * the first point that needs it. Points must be added in ascending out, because Before searches
 * them by halving. Once a history write fails, AddPoint records nothing more.
 */
#include <translators/archive/TStreamIndex.h>

#include <translators/common/temporary_file.h>

#include <algorithm>
#include <sys/uio.h>
#include <unistd.h>

TStreamIndex::~TStreamIndex() {
    if (fWindows >= 0)
        close(fWindows);
}

void TStreamIndex::AddMemberStart(uint64 out, uint64 in) {
    fPoints.push_back({out, in, 0, true, 0, 0});
}

void TStreamIndex::AddStart(uint64 out, uint64 in, int bits, uint8 detail) {
    fPoints.push_back({out, in, uint8(bits), false, detail, 0});
}

bool TStreamIndex::AddPoint(uint64 out, uint64 in, int bits, const uint8* first, size_t firstSize,
                            const uint8* second, size_t secondSize) {
    if (fFailed)
        return false;
    if (fWindows < 0)
        fWindows = open_unnamed_file("stream-index");
    iovec parts[2] = {{const_cast<uint8*>(first), firstSize}, {const_cast<uint8*>(second), secondSize}};
    // Slots follow each other without gaps: window 3 begins at 3 * 32768 = 98304.
    off_t at = off_t(fWindowCount) * off_t(kWindowSize);
    if (fWindows < 0 || firstSize + secondSize != kWindowSize ||
        pwritev(fWindows, parts, 2, at) != ssize_t(kWindowSize)) {
        fFailed = true;
        return false;
    }
    // The count moves on only after a whole write, so a point never names a slot that was not
    // filled.
    fPoints.push_back({out, in, uint8(bits), false, 0, fWindowCount++});
    return true;
}

const TStreamIndex::Point* TStreamIndex::Before(uint64 out) const {
    // Finds the first point beyond out and steps back one: with points at 0, 100 and 200, out 150
    // gives 100 and out 200 gives 200. Of points with equal out, the last added wins.
    auto after = std::upper_bound(fPoints.begin(), fPoints.end(), out,
                                  [](uint64 value, const Point& point) { return value < point.out; });
    return after == fPoints.begin() ? nullptr : &*std::prev(after);
}

bool TStreamIndex::ReadWindow(const Point& point, uint8* window) const {
    off_t at = off_t(point.window) * off_t(kWindowSize);
    size_t done = 0;
    while (done < kWindowSize) {
        // pread leaves the file's shared offset alone, so threads can read windows at the same
        // time.
        ssize_t got = pread(fWindows, window + done, kWindowSize - done, at + off_t(done));
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

uint32 TStreamIndex::PathHash(std::string_view path) {
    // FNV-1a: a mismatch is what matters, not resistance to anyone choosing names.
    uint32 hash = 2166136261u;
    for (char c : path) {
        hash ^= uint8(c);
        hash *= 16777619u;
    }
    return hash;
}

// Both arrays grow together, so one index serves both.
void TStreamIndex::AddEntry(uint64 headerOffset, std::string_view storedPath) {
    fEntryOffsets.push_back(headerOffset);
    fEntryHashes.push_back(PathHash(storedPath));
}

bool TStreamIndex::EntryOffset(int32 index, uint64* offset) const {
    if (index < 0 || index >= EntryCount())
        return false;
    *offset = fEntryOffsets[size_t(index)];
    return true;
}

bool TStreamIndex::EntryMatches(int32 index, std::string_view storedPath) const {
    return index >= 0 && index < EntryCount() && fEntryHashes[size_t(index)] == PathHash(storedPath);
}
