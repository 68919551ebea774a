/*
 * Matches the first bytes of a source against a table of magic numbers and, when none fits,
 * against three tests of a header's structure. sniff_archive fetches the bytes through read_fully,
 * has sniff_header judge them in memory, and reads once more, far into the source, for ISO images.
 * The first match wins, so the order of table and tests matters.
 */
#include <translators/archive/archive_sniff.h>

#include <cstring>

namespace {

struct Magic {
    size_t offset;
    const char* bytes;
    size_t length;
    SniffKind kind;
    const char* mime;
    const char* name;
};

// sizeof counts the literal's closing NUL, hence the minus one, but also the zeros inside it: the
// cabinet magic is 8 bytes long. Given a pointer instead of a literal, it would measure the
// pointer.
#define MAGIC(offset, bytes, kind, mime, name)                                                               \
    { offset, bytes, sizeof(bytes) - 1, kind, mime, name }

// Leading bytes of every format we accept. A match only lets libarchive look; it decides.
const Magic kMagics[] = {
    MAGIC(0, "PK\x03\x04", SniffKind::kArchive, "application/zip", "ZIP archive"),
    MAGIC(0, "PK\x05\x06", SniffKind::kArchive, "application/zip", "ZIP archive"),
    MAGIC(0, "PK\x07\x08", SniffKind::kArchive, "application/zip", "ZIP archive"),
    MAGIC(0, "7z\xBC\xAF\x27\x1C", SniffKind::kArchive, "application/x-7z-compressed", "7-Zip archive"),
    MAGIC(0, "Rar!\x1A\x07", SniffKind::kArchive, "application/vnd.rar", "RAR archive"),
    MAGIC(257, "ustar", SniffKind::kArchive, "application/x-tar", "tar archive"),
    MAGIC(0, "070707", SniffKind::kArchive, "application/x-cpio", "cpio archive"),
    MAGIC(0, "070701", SniffKind::kArchive, "application/x-cpio", "cpio archive"),
    MAGIC(0, "070702", SniffKind::kArchive, "application/x-cpio", "cpio archive"),
    MAGIC(0, "\xC7\x71", SniffKind::kArchive, "application/x-cpio", "cpio archive"),
    MAGIC(0, "\x71\xC7", SniffKind::kArchive, "application/x-cpio", "cpio archive"),
    MAGIC(0, "MSCF\0\0\0\0", SniffKind::kArchive, "application/vnd.ms-cab-compressed", "cabinet archive"),
    MAGIC(0, "xar!", SniffKind::kArchive, "application/x-xar", "xar archive"),
    MAGIC(0, "!<arch>\n", SniffKind::kArchive, "application/x-archive", "ar archive"),
    MAGIC(0, "\x1F\x8B", SniffKind::kCompressed, "application/gzip", "gzip data"),
    MAGIC(0, "BZh", SniffKind::kCompressed, "application/x-bzip2", "bzip2 data"),
    MAGIC(0,
          "\xFD"
          "7zXZ\0",
          SniffKind::kCompressed, "application/x-xz", "xz data"),
    MAGIC(0, "\x28\xB5\x2F\xFD", SniffKind::kCompressed, "application/zstd", "zstd data"),
    MAGIC(0, "\x04\x22\x4D\x18", SniffKind::kCompressed, "application/x-lz4", "lz4 data"),
    MAGIC(0, "\x02\x21\x4C\x18", SniffKind::kCompressed, "application/x-lz4", "lz4 data"),
    MAGIC(0, "\x1F\x9D", SniffKind::kCompressed, "application/x-compress", "compress data"),
    MAGIC(0, "LZIP", SniffKind::kCompressed, "application/x-lzip", "lzip data"),
    MAGIC(0, "\x89LZO\0\r\n\x1A\n", SniffKind::kCompressed, "application/x-lzop", "lzop data"),
};

#undef MAGIC

// An lha header: "-lh?-" or "-lz?-" at offset 2, with a method character and a level byte in range.
bool is_lha(const uint8* h, size_t size) {
    if (size < 22)
        return false;
    if (h[2] != '-' || h[3] != 'l' || (h[4] != 'h' && h[4] != 'z') || h[6] != '-')
        return false;
    return h[20] <= 3;
}

// An lzma_alone header: properties byte, a dictionary size that is a power of two (or 2^n + 2^(n-1)),
// and a size that is either unknown (all ones) or plausible.
bool is_lzma(const uint8* h, size_t size) {
    // The properties byte packs (pb * 5 + lp) * 9 + lc, with lc below 9 and the others below 5, so
    // 225 is the first impossible value; 0x5D = 93 is pb 2, lp 0, lc 3.
    if (size < 13 || h[0] >= 9 * 5 * 5)
        return false;
    uint32 dict = uint32(h[1]) | uint32(h[2]) << 8 | uint32(h[3]) << 16 | uint32(h[4]) << 24;
    bool dictOk = false;
    // n = 12 admits 4096 and 6144. Header bytes 00 00 80 00 give 0x800000, accepted at n = 23.
    for (int n = 12; n <= 30 && !dictOk; n++)
        dictOk = dict == (1u << n) || dict == ((1u << n) | (1u << (n - 1)));
    if (!dictOk)
        return false;
    bool unknownSize = true;
    for (int i = 5; i < 13; i++)
        unknownSize = unknownSize && h[i] == 0xFF;
    // The size is little-endian, so h[12] is its top byte: zero there means a size below 2^56.
    return unknownSize || h[12] == 0;
}

// An old tar header without magic: an octal checksum that matches the block.
bool is_v7_tar(const uint8* h, size_t size) {
    if (size < 512 || h[0] == 0)
        return false;
    uint32 stored = 0;
    int digits = 0;
    // Blanks and NULs before the first digit are skipped, one after it ends the number, and any
    // other byte rejects the block. The digits 1234 give stored = 668.
    for (int i = 148; i < 156; i++) {
        if (h[i] >= '0' && h[i] <= '7') {
            stored = stored * 8 + (h[i] - '0');
            digits++;
        } else if (h[i] != ' ' && h[i] != 0) {
            return false;
        } else if (digits > 0) {
            break;
        }
    }
    if (digits == 0)
        return false;
    // The checksum is taken with its own eight bytes read as spaces, so they add 256 whatever they
    // hold.
    uint32 sum = 0;
    for (int i = 0; i < 512; i++)
        sum += (i >= 148 && i < 156) ? ' ' : h[i];
    return sum == stored;
}

} // namespace

SniffResult sniff_header(const uint8* header, size_t size) {
    SniffResult result;
    for (const Magic& magic : kMagics) {
        // The length test comes first, so that a short header is not compared past its end: ustar
        // at 257 needs 262 bytes.
        if (size >= magic.offset + magic.length &&
            memcmp(header + magic.offset, magic.bytes, magic.length) == 0) {
            result.kind = magic.kind;
            result.mime = magic.mime;
            result.name = magic.name;
            result.zip = strcmp(magic.mime, "application/zip") == 0;
            return result;
        }
    }
    // Reached only when the whole table has failed. Each test checks size before it touches the
    // header.
    if (is_lha(header, size)) {
        result = {SniffKind::kArchive, "application/x-lzh-compressed", "LHA archive", false};
    } else if (is_lzma(header, size)) {
        result = {SniffKind::kCompressed, "application/x-lzma", "lzma data", false};
    } else if (is_v7_tar(header, size)) {
        result = {SniffKind::kArchive, "application/x-tar", "tar archive", false};
    }
    return result;
}

ssize_t read_fully(BPositionIO* source, off_t position, void* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t got = source->ReadAt(position + off_t(done), static_cast<uint8*>(buffer) + done, size - done);
        // An error after some bytes were read comes back as a short count, as the end of the
        // source does; a caller that needs every byte must compare the result with size.
        if (got < 0)
            return done > 0 ? ssize_t(done) : got;
        if (got == 0)
            break;
        done += size_t(got);
    }
    return ssize_t(done);
}

SniffResult sniff_archive(BPositionIO* source, off_t start) {
    uint8 header[kSniffHeaderSize];
    ssize_t size = read_fully(source, start, header, sizeof(header));
    if (size <= 0)
        return SniffResult();
    SniffResult result = sniff_header(header, size_t(size));
    if (result.kind != SniffKind::kNone)
        return result;
    // The identifier lies far beyond the header buffer, so it takes its own read, made only when
    // nothing else matched. A source too short for it stays kNone.
    uint8 iso[5];
    if (read_fully(source, start + kIsoMagicOffset, iso, sizeof(iso)) == ssize_t(sizeof(iso)) &&
        memcmp(iso, "CD001", 5) == 0)
        result = {SniffKind::kArchive, "application/x-iso9660-image", "ISO 9660 image", false};
    return result;
}
