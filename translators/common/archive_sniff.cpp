/*
 * Finds the row of the format table that a source matches, trying the cheap evidence first.
 * sniff_archive reads one header and passes it to sniff_header, which works on memory alone. Only
 * when that finds nothing are the magics beyond the header read from the source, and last comes
 * the test for an empty tar. Within a pass the first matching row wins, so the order of the table
 * decides between formats that both match.
 */
#include <translators/common/archive_sniff.h>

#include <cstring>

namespace {

SniffResult result_for(const ArchiveFormat& format) {
    SniffResult result;
    result.kind = format.kind;
    result.mime = format.mime;
    result.name = format.name;
    result.format = &format;
    return result;
}

// True when any part of the magic lies past the header: ISO 9660's five bytes at 32769 end at
// 32774, well over 512.
bool beyond_header(const ArchiveMagic& magic) {
    return magic.offset + magic.bytes.size() > kSniffHeaderSize;
}

// What tar writes for an archive of nothing: zero blocks only, at least the two that end an archive.
// Any file of zero blocks reads so; beyond a few blocking factors it is more likely something else.
bool is_empty_tar(BPositionIO* source, off_t start, const uint8* header, size_t size) {
    constexpr off_t kBlock = 512;
    constexpr off_t kMostSize = off_t(1) << 20;
    off_t total = 0;
    if (size != size_t(kBlock) || source->GetSize(&total) != B_OK)
        return false;
    // Only the bytes from start on count: 10240 are 20 blocks and pass, 512 are too few, and 1300
    // are no whole number of blocks.
    total -= start;
    if (total < 2 * kBlock || total > kMostSize || total % kBlock != 0)
        return false;
    auto zero = [](const uint8* bytes, size_t count) {
        for (size_t i = 0; i < count; i++) {
            if (bytes[i] != 0)
                return false;
        }
        return true;
    };
    if (!zero(header, size))
        return false;
    uint8 block[kBlock];
    // Block 0 is the header already tested, so reading resumes at the second block.
    for (off_t at = kBlock; at < total; at += kBlock) {
        if (read_fully(source, start + at, block, size_t(kBlock)) != ssize_t(kBlock) ||
            !zero(block, size_t(kBlock)))
            return false;
    }
    return true;
}

} // namespace

SniffResult sniff_header(const uint8* header, size_t size) {
    for (const ArchiveFormat& format : archive_formats()) {
        for (const ArchiveMagic& magic : format.magics) {
            // The size test must come before memcmp, which would otherwise read past the end of a
            // short source.
            if (!magic.bytes.empty() && !beyond_header(magic) && size >= magic.offset + magic.bytes.size() &&
                memcmp(header + magic.offset, magic.bytes.data(), magic.bytes.size()) == 0)
                return result_for(format);
        }
    }
    // Probes get a loop of their own so that one in an early row cannot win over a magic in a
    // later row.
    for (const ArchiveFormat& format : archive_formats()) {
        if (format.probe != nullptr && format.probe(header, size))
            return result_for(format);
    }
    return SniffResult();
}

SniffResult sniff_archive(BPositionIO* source, off_t start, uint8* header, size_t* headerSize) {
    uint8 local[kSniffHeaderSize];
    uint8* bytes = header != nullptr ? header : local;
    ssize_t size = read_fully(source, start, bytes, kSniffHeaderSize);
    if (headerSize != nullptr)
        *headerSize = size > 0 ? size_t(size) : 0;
    if (size <= 0)
        return SniffResult();
    SniffResult result = sniff_header(bytes, size_t(size));
    if (result.kind != SniffKind::kNone)
        return result;
    for (const ArchiveFormat& format : archive_formats()) {
        for (const ArchiveMagic& magic : format.magics) {
            if (magic.bytes.empty() || !beyond_header(magic))
                continue;
            // The read takes the magic's own length, so a magic beyond the header must fit in
            // kFarMagicMax bytes.
            uint8 far[kFarMagicMax];
            if (read_fully(source, start + magic.offset, far, magic.bytes.size()) ==
                    ssize_t(magic.bytes.size()) &&
                memcmp(far, magic.bytes.data(), magic.bytes.size()) == 0)
                return result_for(format);
        }
    }
    if (is_empty_tar(source, start, bytes, size_t(size)))
        return result_for(*find_archive_format("application/x-tar"));
    return result;
}
