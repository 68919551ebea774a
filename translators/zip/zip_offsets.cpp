/*
 * Finds where a zip's entries lie by parsing its records straight from the stream. One function
 * walks from the end record, through the zip64 record where needed, to the central directory and
 * collects local header offsets; the other turns one such offset into the position of the entry's
 * data. Offsets count from the archive's start, and reads go through a helper that refuses ranges
 * outside the archive.
 */
#include <translators/zip/zip_offsets.h>

#include <translators/common/stream_io.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The end record, its comment at most 64 KiB, and the zip64 locator before it.
constexpr off_t kEndSearch = 22 + 65535 + 20;
// A central directory larger than this is not walked for one offset.
constexpr uint64 kMostDirectory = uint64(64) << 20;

// Goes from the last byte down, so the first ends up lowest: bytes 34 12 give 0x1234. The caller
// must have checked that the range lies in the string.
uint64 le(const std::string& bytes, size_t at, int width) {
    uint64 value = 0;
    for (int i = width - 1; i >= 0; i--)
        value = value << 8 | uint8(bytes[at + size_t(i)]);
    return value;
}

bool read_at(BPositionIO* stream, off_t start, off_t size, uint64 at, size_t length, std::string* bytes) {
    // Subtracting after the first test keeps a huge offset from wrapping, as at + length could.
    if (at > uint64(size) || length > uint64(size) - at)
        return false;
    bytes->resize(length);
    return read_fully(stream, start + off_t(at), bytes->data(), length) == ssize_t(length);
}

} // namespace

bool zip_local_header_offsets(BPositionIO* stream, off_t start, off_t size, std::vector<uint64>* offsets) {
    std::string tail;
    const off_t tailLength = std::min(size, kEndSearch);
    if (!read_at(stream, start, size, uint64(size - tailLength), size_t(tailLength), &tail))
        return false;
    // Searches backwards because entry data caught in the tail may hold the same four bytes.
    const size_t end = tail.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || tail.size() - end < 22)
        return false;
    uint64 entries = le(tail, end + 10, 2);
    uint64 directorySize = le(tail, end + 12, 4);
    uint64 directory = le(tail, end + 16, 4);
    if (entries == 0xFFFF || directorySize == 0xFFFFFFFF || directory == 0xFFFFFFFF) {
        // Zip64: the locator before the end record names the zip64 end record.
        std::string record;
        // Testing end first keeps end - 20 from wrapping below zero.
        if (end < 20 || tail.compare(end - 20, 4, "PK\x06\x07", 4) != 0 ||
            !read_at(stream, start, size, le(tail, end - 20 + 8, 8), 56, &record) ||
            record.compare(0, 4, "PK\x06\x06", 4) != 0)
            return false;
        entries = le(record, 32, 8);
        directorySize = le(record, 40, 8);
        directory = le(record, 48, 8);
    }
    std::string records;
    // Each record takes 46 bytes at least, which bounds what a count may claim.
    if (directorySize > kMostDirectory || entries > directorySize / 46 ||
        !read_at(stream, start, size, directory, size_t(directorySize), &records))
        return false;
    // Failures above leave the caller's vector untouched; one in the loop leaves it partly filled.
    offsets->clear();
    offsets->reserve(size_t(entries));
    size_t at = 0;
    for (uint64 i = 0; i < entries; i++) {
        // The subtraction cannot wrap, since at never passes the end of records.
        if (records.size() - at < 46 || records.compare(at, 4, "PK\x01\x02", 4) != 0)
            return false;
        const size_t nameLength = size_t(le(records, at + 28, 2));
        const size_t extraLength = size_t(le(records, at + 30, 2));
        const size_t next = at + 46 + nameLength + extraLength + size_t(le(records, at + 32, 2));
        if (next > records.size())
            return false;
        uint64 local = le(records, at + 42, 4);
        if (local == 0xFFFFFFFF) {
            // The zip64 field holds the sizes first, each only when its 32-bit field is full.
            size_t field = at + 46 + nameLength;
            const size_t fieldsEnd = field + extraLength;
            // Without a zip64 field the loop stops with fewer than four bytes left, which the
            // check after it rejects.
            for (; field + 4 <= fieldsEnd; field += 4 + size_t(le(records, field + 2, 2))) {
                if (le(records, field, 2) == 0x0001)
                    break;
            }
            size_t value = field + 4;
            // With both sizes full the offset lies at field + 20, with one at field + 12.
            value += le(records, at + 24, 4) == 0xFFFFFFFF ? 8 : 0;
            value += le(records, at + 20, 4) == 0xFFFFFFFF ? 8 : 0;
            if (field + 4 > fieldsEnd || value + 8 > fieldsEnd)
                return false;
            local = le(records, value, 8);
        }
        offsets->push_back(local);
        at = next;
    }
    return true;
}

bool zip_entry_data_offset(BPositionIO* stream, off_t start, off_t size, uint64 header, std::string_view name,
                           off_t* offset) {
    std::string bytes;
    if (!read_at(stream, start, size, header, 30, &bytes) || bytes.compare(0, 4, "PK\x03\x04", 4) != 0)
        return false;
    const size_t nameLength = size_t(le(bytes, 26, 2));
    std::string named;
    if (nameLength != name.size() || !read_at(stream, start, size, header + 30, nameLength, &named) ||
        named != name)
        return false;
    // The extra length comes from the local header, as the central directory's may differ. Header
    // 100, name 5 and extra 28 give 163.
    const uint64 data = header + 30 + nameLength + le(bytes, 28, 2);
    if (data > uint64(size))
        return false;
    *offset = off_t(data);
    return true;
}
