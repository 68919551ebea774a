/*
 * Walks the metadata blocks at the head of a FLAC file and fills a TCueSheet from them. A CUESHEET
 * block that yields tracks ends the walk at once, even if a comment came before it; a comment's
 * text is only remembered, and goes to parse_cue_sheet after the last block. The two routes leave
 * different starts: the block sets startSample in sample frames, the text parser works from cue
 * times. Lengths read from the file are checked against the bytes at hand before they are used.
 */
#include <host/album/flac_cue_sheet.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <vector>

namespace {

constexpr int kBlockVorbisComment = 4;
constexpr int kBlockCueSheet = 5;
/// The lead-out's track number: 170 on a CD, 255 elsewhere.
constexpr int kLeadOutCd = 170;
constexpr int kLeadOutOther = 255;
/// More metadata than any real file holds (pictures are the big blocks): a bound on a hostile one.
constexpr uint32_t kMostMetadata = 64u << 20;

// Shifts in one byte at a time, the highest first: 00 01 02 gives 258. At most 8 bytes fit the
// result.
uint64_t big_endian(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// Vorbis comments store their lengths lowest byte first, unlike the rest of FLAC's metadata. The
// casts come before the shifts so that a high top byte does not land in the sign bit of an int.
uint32_t little_endian32(const unsigned char* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

std::string bare_name(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// The CUESHEET block: catalog (128), lead-in (8), flags and reserved (259), track count (1), then
/// per track offset (8), number (1), ISRC (12), flags and reserved (14), index count (1) and per
/// index offset (8), number (1), reserved (3).
bool parse_cue_block(const std::vector<unsigned char>& block, const std::string& file, TCueSheet& sheet) {
    size_t at = 128 + 8 + 259;
    if (block.size() < at + 1)
        return false;
    int trackCount = block[at++];
    for (int t = 0; t < trackCount; ++t) {
        // The fixed part of a track is 8 + 1 + 12 + 14 + 1 = 36 bytes. The flags start at byte 21,
        // after offset, number and ISRC, and the index count is the last byte, 35.
        if (block.size() < at + 36)
            return false;
        uint64_t offset = big_endian(&block[at], 8);
        int number = block[at + 8];
        bool audio = (block[at + 21] & 0x80) == 0;
        int indexCount = block[at + 35];
        at += 36;
        // Checked for all the track's indexes at once, 12 bytes each, so the loop below can read
        // without further tests.
        if (block.size() < at + size_t(indexCount) * 12)
            return false;
        TCueTrack track;
        track.number = number;
        track.file = file;
        for (int i = 0; i < indexCount; ++i, at += 12) {
            uint64_t indexOffset = big_endian(&block[at], 8);
            // An index offset counts from its track's offset: a track at 588000 whose index 1 is
            // at 88200 starts at 676200. A sum of 2^62 or more is refused, leaving startSample at
            // -1, and the track is dropped below.
            if (block[at + 8] == 1 && offset + indexOffset < (uint64_t(1) << 62))
                track.startSample = int64_t(offset + indexOffset);
        }
        if (number == kLeadOutCd || number == kLeadOutOther || !audio || track.startSample < 0)
            continue;
        // The block holds no titles, so one is made from the number: 7 becomes "Track 07".
        track.title = "Track " + std::string(number < 10 ? "0" : "") + std::to_string(number);
        sheet.tracks.push_back(track);
    }
    return !sheet.tracks.empty();
}

/// The value of a CUESHEET= comment in a VORBIS_COMMENT block, empty when there is none.
std::string cue_comment(const std::vector<unsigned char>& block) {
    size_t at = 0;
    auto take32 = [&](uint32_t& value) {
        if (block.size() < at + 4)
            return false;
        value = little_endian32(&block[at]);
        at += 4;
        return true;
    };
    uint32_t length = 0;
    // The first length is that of the vendor string, which is skipped. Comparing with the bytes
    // left, rather than adding length to at, cannot overflow.
    if (!take32(length) || block.size() - at < length)
        return {};
    at += length;
    uint32_t count = 0;
    if (!take32(count))
        return {};
    // The count is taken from the file, but a count too high does no more than end the loop at the
    // first comment that does not fit.
    for (uint32_t i = 0; i < count; ++i) {
        if (!take32(length) || block.size() - at < length)
            return {};
        std::string comment(reinterpret_cast<const char*>(&block[at]), length);
        at += length;
        // Field names are case-insensitive ASCII.
        std::string name = comment.substr(0, comment.find('='));
        for (char& c : name)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        // Without a "=" the name is the whole comment, and the size test rejects it. For
        // "CueSheet=ABC" the name has 8 characters and the value starts at 9.
        if (name == "CUESHEET" && name.size() < comment.size())
            return comment.substr(name.size() + 1);
    }
    return {};
}

} // namespace

bool read_flac_cue_sheet(const std::string& path, TCueSheet& sheet, std::string& error) {
    sheet = TCueSheet();
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    if (!in.read(magic, 4) || std::string(magic, 4) != "fLaC") {
        error = "not a FLAC file";
        return false;
    }
    std::string file = bare_name(path);
    std::string commentSheet;
    uint32_t seen = 0;
    for (bool last = false; !last;) {
        unsigned char header[4];
        if (!in.read(reinterpret_cast<char*>(header), 4)) {
            error = "the FLAC metadata is cut short";
            return false;
        }
        // The top bit marks the last block and the other seven give the type: 0x84 is a final
        // Vorbis comment.
        last = (header[0] & 0x80) != 0;
        int type = header[0] & 0x7F;
        uint32_t length = uint32_t(big_endian(header + 1, 3));
        // A block length has 24 bits, so one addition to a total within the bound cannot wrap. The
        // test comes before the buffer is allocated.
        seen += length;
        if (seen > kMostMetadata) {
            error = "the FLAC metadata is too large";
            return false;
        }
        if (type != kBlockCueSheet && type != kBlockVorbisComment) {
            in.seekg(length, std::ios::cur);
            continue;
        }
        std::vector<unsigned char> block(length);
        if (!in.read(reinterpret_cast<char*>(block.data()), length)) {
            error = "the FLAC metadata is cut short";
            return false;
        }
        if (type == kBlockCueSheet) {
            if (parse_cue_block(block, file, sheet)) {
                sheet.files = {file};
                return true;
            }
            // Drops any tracks a damaged block left behind, so that the search goes on with an
            // empty sheet.
            sheet = TCueSheet();
        } else {
            commentSheet = cue_comment(block);
        }
    }
    if (commentSheet.empty()) {
        error = "no cue sheet in the file";
        return false;
    }
    if (!parse_cue_sheet(commentSheet, sheet, error))
        return false;
    // The sheet's FILE lines name the rip's image, which is this file whatever its name was.
    for (TCueTrack& track : sheet.tracks)
        track.file = file;
    sheet.files = {file};
    return true;
}
