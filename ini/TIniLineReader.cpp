/*
 * Cuts a stream into lines of at most fMax bytes, fetched block by block. Next consumes the bytes
 * between fStart and fEnd and calls Fill when they run out. The text it returns lasts only until
 * the next call, which may overwrite the block or the spill.
 */
#include <ini/TIniLineReader.h>

#include <algorithm>
#include <cstring>

TIniLineReader::TIniLineReader(BPositionIO* stream, size_t max)
    : fStream(stream), fMax(max), fBlock(new char[kBlockSize]) {}

bool TIniLineReader::Fill() {
    if (fAtEnd)
        return false;
    ssize_t got = fStream->Read(fBlock.get(), kBlockSize);
    // A read error ends the text just like end of file.
    if (got <= 0) {
        fAtEnd = true;
        return false;
    }
    fStart = 0;
    fEnd = size_t(got);
    return true;
}

bool TIniLineReader::Next(const char** text, size_t* length) {
    if (fMax == 0)
        return false;
    fSpill.clear();
    bool spilled = false;
    size_t taken = 0;
    bool sawFeed = false;
    while (taken < fMax) {
        if (fStart == fEnd && !Fill())
            break;
        // The feed counts towards the limit: with fMax 4, "abcd\n" gives "abcd", then an empty
        // line.
        size_t want = std::min(fEnd - fStart, fMax - taken);
        const char* from = fBlock.get() + fStart;
        const char* feed = static_cast<const char*>(std::memchr(from, '\n', want));
        size_t piece = feed != nullptr ? size_t(feed - from) + 1 : want;
        sawFeed = feed != nullptr;
        // A line wholly inside the block is handed out in place; only one that crosses a block
        // boundary is copied.
        if (taken == 0 && (sawFeed || piece == fMax)) {
            *text = from;
        } else {
            fSpill.append(from, piece);
            spilled = true;
        }
        fStart += piece;
        taken += piece;
        if (sawFeed)
            break;
    }
    if (taken == 0)
        return false;
    // Set after the loop, because appending may move the spill's storage.
    if (spilled)
        *text = fSpill.data();
    size_t n = taken;
    if (sawFeed) {
        n--;
        if (taken >= 2 && (*text)[n - 1] == '\r')
            n--;
    }
    *length = n;
    return true;
}
