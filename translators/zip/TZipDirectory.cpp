#include <translators/zip/TZipDirectory.h>

#include <translators/common/stream_io.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace {

// The end record, the longest comment and Zip64's locator before them: as far back as libzip looks.
constexpr uint64 kEndLength = 22;
constexpr uint64 kLocatorLength = 20;
constexpr uint64 kZip64EndLength = 56;
constexpr uint64 kTailLength = kEndLength + 65535 + kLocatorLength;
constexpr uint64 kHeaderLength = 46;
// Read at once from the directory: many small records per read, one record however long.
constexpr uint64 kDirectoryRead = 64 * 1024;

constexpr uint16 kUtf8Flag = 1 << 11;
constexpr uint16 kZip64Field = 0x0001;
constexpr uint16 kUnicodePathField = 0x7075;
constexpr uint16 kWinZipAesMethod = 99;
constexpr uint32 kFull32 = 0xFFFFFFFF;
constexpr uint16 kFull16 = 0xFFFF;

// CRC-32 as zip keeps it, for the Unicode Path field's check: a few short names per archive, so that
// a listing needs no zlib.
constexpr std::array<uint32, 256> kCrcTable = [] {
    std::array<uint32, 256> table{};
    for (uint32 i = 0; i < 256; i++) {
        uint32 value = i;
        for (int bit = 0; bit < 8; bit++)
            value = (value & 1) != 0 ? 0xEDB88320 ^ (value >> 1) : value >> 1;
        table[i] = value;
    }
    return table;
}();

uint32 crc32_of(std::string_view bytes) {
    uint32 crc = 0xFFFFFFFF;
    for (const char byte : bytes)
        crc = kCrcTable[(crc ^ uint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFF;
}

uint64 le(const char* bytes, int width) {
    uint64 value = 0;
    for (int i = width - 1; i >= 0; i--)
        value = value << 8 | uint8(bytes[i]);
    return value;
}

// What libzip makes of a name's bytes: 7-bit text (its printable bytes, tab, CR and LF), well-formed
// UTF-8, or anything else, which it reads as CP437. Its test, not a full UTF-8 check: it is what
// decides which names libzip takes as marked.
enum class TNameBytes { kAscii, kUtf8, kOther };

TNameBytes name_bytes(std::string_view name) {
    TNameBytes kind = TNameBytes::kAscii;
    for (size_t i = 0; i < name.size(); i++) {
        const uint8 c = uint8(name[i]);
        if ((c > 31 && c < 128) || c == '\r' || c == '\n' || c == '\t')
            continue;
        kind = TNameBytes::kUtf8;
        size_t following = 0;
        if ((c & 0xE0) == 0xC0)
            following = 1;
        else if ((c & 0xF0) == 0xE0)
            following = 2;
        else if ((c & 0xF8) == 0xF0)
            following = 3;
        else
            return TNameBytes::kOther;
        if (i + following >= name.size())
            return TNameBytes::kOther;
        for (size_t j = 1; j <= following; j++) {
            if ((uint8(name[i + j]) & 0xC0) != 0x80)
                return TNameBytes::kOther;
        }
        i += following;
    }
    return kind;
}

// The first extra field of `id` among `fields`, which parse() found sound.
bool find_field(std::string_view fields, uint16 id, std::string_view* field) {
    for (size_t at = 0; at + 4 <= fields.size();) {
        const size_t length = size_t(le(fields.data() + at + 2, 2));
        if (le(fields.data() + at, 2) == id) {
            *field = fields.substr(at + 4, length);
            return true;
        }
        at += 4 + length;
    }
    return false;
}

// Whether the extra fields fill their space exactly, each with its full length.
bool sound_fields(std::string_view fields) {
    size_t at = 0;
    while (at + 4 <= fields.size()) {
        const size_t length = size_t(le(fields.data() + at + 2, 2));
        if (length > fields.size() - at - 4)
            return false;
        at += 4 + length;
    }
    return at == fields.size();
}

} // namespace

bool TZipDirectory::ReadArchive(uint64 at, size_t length, std::vector<char>* bytes) const {
    if (at > uint64(fSize) || length > uint64(fSize) - at)
        return false;
    bytes->resize(length);
    return read_fully(fStream, fStart + off_t(at), bytes->data(), length) == ssize_t(length);
}

status_t TZipDirectory::SetTo(BPositionIO* stream, off_t start, off_t size) {
    fStream = stream;
    fStart = start;
    fSize = size;
    fCount = 0;
    fDirectory = fDirectorySize = 0;
    fBufferLength = 0;
    Rewind();
    if (size < off_t(kEndLength))
        return B_UNSUPPORTED;
    const uint64 tailLength = std::min<uint64>(uint64(size), kTailLength);
    const uint64 tailStart = uint64(size) - tailLength;
    std::vector<char> tail;
    if (!ReadArchive(tailStart, size_t(tailLength), &tail))
        return B_UNSUPPORTED;
    // libzip weighs every end record it finds against the others; a zip with one is plain.
    const std::string_view bytes(tail.data(), tail.size());
    const size_t end = bytes.rfind(std::string_view("PK\x05\x06", 4));
    if (end == std::string_view::npos || bytes.find(std::string_view("PK\x05\x06", 4)) != end ||
        tailLength - end < kEndLength)
        return B_UNSUPPORTED;
    const char* record = tail.data() + end;
    // The comment reaches the end of the file exactly.
    if (end + kEndLength + le(record + 20, 2) != tailLength)
        return B_UNSUPPORTED;
    const uint64 endAt = tailStart + end;
    uint64 directoryEnd = endAt;
    if (end >= kLocatorLength && memcmp(record - kLocatorLength, "PK\x06\x07", 4) == 0) {
        // Zip64: libzip takes the locator's word over the end record's fields, whatever they hold.
        const char* locator = record - kLocatorLength;
        const uint64 zip64End = le(locator + 8, 8);
        std::vector<char> zip64;
        if (le(locator + 4, 4) != 0 || zip64End > endAt - kLocatorLength ||
            endAt - kLocatorLength - zip64End < kZip64EndLength ||
            !ReadArchive(zip64End, kZip64EndLength, &zip64) || memcmp(zip64.data(), "PK\x06\x06", 4) != 0 ||
            le(zip64.data() + 16, 8) != 0 || le(zip64.data() + 24, 8) != le(zip64.data() + 32, 8))
            return B_UNSUPPORTED;
        fCount = le(zip64.data() + 24, 8);
        fDirectorySize = le(zip64.data() + 40, 8);
        fDirectory = le(zip64.data() + 48, 8);
        directoryEnd = zip64End;
        // The end record's own fields are full or say the same, as every tool writes them: a zip whose
        // two records disagree is libzip's (and tools that read only the first one see another zip).
        const auto agrees = [](uint64 field, uint64 full, uint64 value) {
            return field == full || field == value;
        };
        if (!agrees(le(record + 4, 2), kFull16, 0) || !agrees(le(record + 6, 2), kFull16, 0) ||
            !agrees(le(record + 8, 2), kFull16, fCount) || !agrees(le(record + 10, 2), kFull16, fCount) ||
            !agrees(le(record + 12, 4), kFull32, fDirectorySize) ||
            !agrees(le(record + 16, 4), kFull32, fDirectory))
            return B_UNSUPPORTED;
    } else {
        // One disk, every record on it; no field full (Zip64's marks without Zip64's records).
        fCount = le(record + 10, 2);
        fDirectorySize = le(record + 12, 4);
        fDirectory = le(record + 16, 4);
        if (le(record + 4, 4) != 0 || le(record + 8, 2) != fCount || fCount == kFull16 ||
            fDirectorySize == kFull32 || fDirectory == kFull32)
            return B_UNSUPPORTED;
    }
    if (fCount > kMaxRecords || fDirectory > directoryEnd || fDirectorySize > directoryEnd - fDirectory ||
        fCount > fDirectorySize / kHeaderLength)
        return B_UNSUPPORTED;
    return B_OK;
}

void TZipDirectory::Rewind() {
    fNext = 0;
    fRead = 0;
    fRecordOffset = 0;
}

status_t TZipDirectory::Fill(uint64 at, uint64 length) {
    if (at >= fBufferStart && at - fBufferStart + length <= fBufferLength)
        return B_OK;
    const uint64 wanted = std::min(std::max(length, kDirectoryRead), fDirectorySize - at);
    fBuffer.resize(size_t(wanted));
    fBufferLength = 0;
    const ssize_t got = read_fully(fStream, fStart + off_t(fDirectory + at), fBuffer.data(), size_t(wanted));
    if (got < 0)
        return status_t(got);
    if (uint64(got) != wanted)
        return B_UNSUPPORTED;
    fBufferStart = at;
    fBufferLength = wanted;
    return B_OK;
}

status_t TZipDirectory::Parse(uint64 at, TZipRecord* record, uint64* recordLength) {
    const uint64 left = fDirectorySize - at;
    if (left < kHeaderLength)
        return B_UNSUPPORTED;
    if (status_t status = Fill(at, kHeaderLength); status != B_OK)
        return status;
    const char* header = fBuffer.data() + (at - fBufferStart);
    if (memcmp(header, "PK\x01\x02", 4) != 0)
        return B_UNSUPPORTED;
    const uint64 nameLength = le(header + 28, 2);
    const uint64 fieldsLength = le(header + 30, 2);
    const uint64 commentLength = le(header + 32, 2);
    const uint64 length = kHeaderLength + nameLength + fieldsLength + commentLength;
    if (length > left)
        return B_UNSUPPORTED;
    if (status_t status = Fill(at, length); status != B_OK)
        return status;
    header = fBuffer.data() + (at - fBufferStart);
    const std::string_view name(header + kHeaderLength, size_t(nameLength));
    const std::string_view fields(name.data() + nameLength, size_t(fieldsLength));
    const std::string_view comment(fields.data() + fieldsLength, size_t(commentLength));

    record->hostSystem = uint8(le(header + 5, 1));
    record->flags = uint16(le(header + 8, 2));
    record->method = uint16(le(header + 10, 2));
    record->compressedSize = le(header + 20, 4);
    record->size = le(header + 24, 4);
    record->localHeader = le(header + 42, 4);
    const uint64 disk = le(header + 34, 2);
    // libzip turns a NUL in a name into a space; WinZip AES hides the method in a field of its own.
    if (name.find('\0') != std::string_view::npos || !sound_fields(fields) ||
        record->method == kWinZipAesMethod)
        return B_UNSUPPORTED;
    const bool flagged = (record->flags & kUtf8Flag) != 0;
    // A name or comment flagged as UTF-8 that is not makes libzip refuse the whole directory.
    if (flagged && (name_bytes(name) == TNameBytes::kOther || name_bytes(comment) == TNameBytes::kOther))
        return B_UNSUPPORTED;

    if (record->size == kFull32 || record->compressedSize == kFull32 || record->localHeader == kFull32) {
        // The Zip64 field holds exactly the values whose 32-bit fields are full, in this order.
        std::string_view zip64;
        const uint64 wanted = 8 * ((record->size == kFull32) + (record->compressedSize == kFull32) +
                                   (record->localHeader == kFull32));
        if (disk == kFull16 || !find_field(fields, kZip64Field, &zip64) || zip64.size() != wanted)
            return B_UNSUPPORTED;
        const char* value = zip64.data();
        for (uint64* field : {&record->size, &record->compressedSize, &record->localHeader}) {
            if (*field == kFull32) {
                *field = le(value, 8);
                value += 8;
            }
        }
    }
    if (record->localHeader > uint64(std::numeric_limits<int64>::max()))
        return B_UNSUPPORTED;

    record->name = name;
    // Info-ZIP's Unicode Path field replaces the name when it is of version 1, its CRC is the stored
    // name's, and it holds UTF-8.
    std::string_view unicode;
    if (find_field(fields, kUnicodePathField, &unicode) && unicode.size() > 5 && unicode[0] == 1 &&
        le(unicode.data() + 1, 4) == crc32_of(name)) {
        const std::string_view path = unicode.substr(5);
        if (path.find('\0') != std::string_view::npos)
            return B_UNSUPPORTED;
        if (name_bytes(path) != TNameBytes::kOther) {
            record->name = path;
            record->marked = true;
            *recordLength = length;
            return B_OK;
        }
    }
    record->marked = flagged || name_bytes(name) == TNameBytes::kAscii;
    *recordLength = length;
    return B_OK;
}

status_t TZipDirectory::Next(TZipRecord* record) {
    if (fRead == fCount)
        return fNext == fDirectorySize ? status_t(B_ENTRY_NOT_FOUND) : status_t(B_UNSUPPORTED);
    uint64 length = 0;
    if (status_t status = Parse(fNext, record, &length); status != B_OK)
        return status;
    fRecordOffset = fNext;
    fNext += length;
    fRead++;
    return B_OK;
}

status_t TZipDirectory::ReadAt(uint64 offset, TZipRecord* record) {
    if (offset >= fDirectorySize)
        return B_BAD_INDEX;
    uint64 length = 0;
    return Parse(offset, record, &length);
}
