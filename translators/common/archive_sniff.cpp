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

bool beyond_header(const ArchiveMagic& magic) {
    return magic.offset + magic.bytes.size() > kSniffHeaderSize;
}

} // namespace

SniffResult sniff_header(const uint8* header, size_t size) {
    for (const ArchiveFormat& format : archive_formats()) {
        for (const ArchiveMagic& magic : format.magics) {
            if (!magic.bytes.empty() && !beyond_header(magic) && size >= magic.offset + magic.bytes.size() &&
                memcmp(header + magic.offset, magic.bytes.data(), magic.bytes.size()) == 0)
                return result_for(format);
        }
    }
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
            uint8 far[kFarMagicMax];
            if (read_fully(source, start + magic.offset, far, magic.bytes.size()) ==
                    ssize_t(magic.bytes.size()) &&
                memcmp(far, magic.bytes.data(), magic.bytes.size()) == 0)
                return result_for(format);
        }
    }
    return result;
}
