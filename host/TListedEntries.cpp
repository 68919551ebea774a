/*
 * Packs each entry into one record: a flag byte, three varint lengths (in-archive path, middle,
 * tail), then the bytes of the in-archive path and of the middle. Add cuts a virtual path into the
 * common prefix, a middle and the tail it shares with the in-archive path; Read parses a record
 * and Path joins the pieces again. The first entry sets fPrefix, which must not change afterwards,
 * since prefixed records store only a flag for it.
 */
#include <host/TListedEntries.h>

#include <algorithm>
#include <cstring>

namespace {

// Blocks big enough that a block's own cost vanishes, small enough that the last one's unused room
// does not matter.
constexpr size_t kBlockSize = 64 * 1024;

// Flags of a record.
constexpr uint8_t kPrefixed = 1;
constexpr uint8_t kFolder = 2;

// Must count exactly the bytes put_varint writes, because Add reserves its record by it: 1 for
// values up to 127, 2 up to 16383.
size_t varint_size(size_t value) {
    size_t bytes = 1;
    while (value >= 0x80) {
        value >>= 7;
        bytes++;
    }
    return bytes;
}

// Writes seven bits a byte, lowest first, with the top bit set on every byte but the last: 300
// becomes 0xAC 0x02.
char* put_varint(char* at, size_t value) {
    while (value >= 0x80) {
        *at++ = char(uint8_t(value) | 0x80);
        value >>= 7;
    }
    *at++ = char(value);
    return at;
}

const char* get_varint(const char* at, size_t* value) {
    size_t result = 0;
    int shift = 0;
    uint8_t byte;
    do {
        byte = uint8_t(*at++);
        result |= size_t(byte & 0x7F) << shift;
        shift += 7;
    } while ((byte & 0x80) != 0);
    *value = result;
    return at;
}

} // namespace

char* TListedEntries::Room(size_t bytes) {
    // A record is never split: one longer than kBlockSize gets a block of exactly its size. fUsed
    // and fBlockSize describe the last block only, so room left in earlier blocks stays unused.
    if (fBlocks.empty() || fUsed + bytes > fBlockSize) {
        fBlockSize = std::max(kBlockSize, bytes);
        fBlocks.push_back(std::make_unique_for_overwrite<char[]>(fBlockSize));
        fUsed = 0;
    }
    char* at = fBlocks.back().get() + fUsed;
    fUsed += bytes;
    return at;
}

void TListedEntries::Add(std::string_view path, std::string_view entryPath, bool folder) {
    if (fRecords.empty()) {
        // The part before the last two folders: "<work folder>/music/album.zip/" of
        // "<work folder>/music/album.zip/3/Low A.flac".
        const size_t last = path.rfind('/');
        // With last at 0, last - 1 would wrap round to npos and search the whole path again. A
        // path with fewer than two slashes leaves the prefix empty.
        const size_t before =
            last == std::string_view::npos || last == 0 ? std::string_view::npos : path.rfind('/', last - 1);
        fPrefix = before == std::string_view::npos ? std::string() : std::string(path.substr(0, before + 1));
    }
    const bool prefixed = !fPrefix.empty() && path.starts_with(fPrefix);
    std::string_view rest = prefixed ? path.substr(fPrefix.size()) : path;
    // The end the virtual path shares with the in-archive path, the file name mostly.
    size_t tail = 0;
    // Compares bytes from the back. For rest "3/Low A.flac" and in-archive path "Disc 1/Low
    // A.flac" the tail is the 11 bytes of "/Low A.flac", and the middle is just "3".
    while (tail < rest.size() && tail < entryPath.size() &&
           rest[rest.size() - 1 - tail] == entryPath[entryPath.size() - 1 - tail])
        tail++;
    const std::string_view middle = rest.substr(0, rest.size() - tail);
    const size_t bytes = 1 + varint_size(entryPath.size()) + varint_size(middle.size()) + varint_size(tail) +
                         entryPath.size() + middle.size();
    char* record = Room(bytes);
    char* at = record;
    *at++ = char((prefixed ? kPrefixed : 0) | (folder ? kFolder : 0));
    at = put_varint(at, entryPath.size());
    at = put_varint(at, middle.size());
    at = put_varint(at, tail);
    at = std::copy(entryPath.begin(), entryPath.end(), at);
    std::copy(middle.begin(), middle.end(), at);
    fRecords.push_back(record);
}

TListedEntries::TFields TListedEntries::Read(size_t i) const {
    TFields fields;
    const char* at = fRecords[i];
    const uint8_t flags = uint8_t(*at++);
    fields.prefixed = (flags & kPrefixed) != 0;
    fields.folder = (flags & kFolder) != 0;
    size_t entryLength = 0;
    size_t middleLength = 0;
    // The lengths must be read in the order Add wrote them.
    at = get_varint(at, &entryLength);
    at = get_varint(at, &middleLength);
    at = get_varint(at, &fields.tail);
    fields.entryPath = std::string_view(at, entryLength);
    fields.middle = std::string_view(at + entryLength, middleLength);
    return fields;
}

std::string TListedEntries::Path(size_t i) const {
    const TFields fields = Read(i);
    std::string path;
    path.reserve((fields.prefixed ? fPrefix.size() : 0) + fields.middle.size() + fields.tail);
    if (fields.prefixed)
        path = fPrefix;
    path += fields.middle;
    // Add never lets the tail grow past the in-archive path, so this subtraction cannot wrap.
    path += fields.entryPath.substr(fields.entryPath.size() - fields.tail);
    return path;
}

std::string_view TListedEntries::EntryPath(size_t i) const {
    return Read(i).entryPath;
}

bool TListedEntries::Folder(size_t i) const {
    return Read(i).folder;
}
