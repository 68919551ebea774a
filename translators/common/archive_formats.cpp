#include <translators/common/archive_formats.h>

#include <translators/common/archive_sniff.h>

#include <iterator>

namespace {

using namespace std::string_view_literals;

// An lha header: "-lh?-" or "-lz?-" at offset 2, with a method character and a level byte in range.
constexpr bool is_lha(const uint8* h, size_t size) {
    if (size < 22)
        return false;
    if (h[2] != '-' || h[3] != 'l' || (h[4] != 'h' && h[4] != 'z') || h[6] != '-')
        return false;
    return h[20] <= 3;
}

// An lzma_alone header: properties byte, a dictionary size that is a power of two (or 2^n + 2^(n-1)),
// and a size that is either unknown (all ones) or plausible.
constexpr bool is_lzma(const uint8* h, size_t size) {
    if (size < 13 || h[0] >= 9 * 5 * 5)
        return false;
    uint32 dict = uint32(h[1]) | uint32(h[2]) << 8 | uint32(h[3]) << 16 | uint32(h[4]) << 24;
    bool dictOk = false;
    for (int n = 12; n <= 30 && !dictOk; n++)
        dictOk = dict == (1u << n) || dict == ((1u << n) | (1u << (n - 1)));
    if (!dictOk)
        return false;
    bool unknownSize = true;
    for (int i = 5; i < 13; i++)
        unknownSize = unknownSize && h[i] == 0xFF;
    return unknownSize || h[12] == 0;
}

// An old tar header without magic: an octal checksum that matches the block.
constexpr bool is_v7_tar(const uint8* h, size_t size) {
    if (size < 512 || h[0] == 0)
        return false;
    uint32 stored = 0;
    int digits = 0;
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
    uint32 sum = 0;
    for (int i = 0; i < 512; i++)
        sum += (i >= 148 && i < 156) ? ' ' : h[i];
    return sum == stored;
}

constexpr SniffKind kArchive = SniffKind::kArchive;
constexpr SniffKind kCompressed = SniffKind::kCompressed;

// A match only lets libarchive look; it decides. Magics are tried before probes, row by row.
constexpr ArchiveFormat kFormats[] = {
    {"application/zip",
     "ZIP archive",
     kArchive,
     {{0, "PK\x03\x04"sv}, {0, "PK\x05\x06"sv}, {0, "PK\x07\x08"sv}},
     nullptr,
     {},
     LegacyCharset::kCp437},
    {"application/x-7z-compressed", "7-Zip archive", kArchive, {{0, "7z\xBC\xAF\x27\x1C"sv}}, nullptr, {}},
    {"application/vnd.rar", "RAR archive", kArchive, {{0, "Rar!\x1A\x07"sv}}, nullptr, {}},
    {"application/x-tar", "tar archive", kArchive, {{257, "ustar"sv}}, is_v7_tar, {}},
    {"application/x-cpio",
     "cpio archive",
     kArchive,
     {{0, "070707"sv}, {0, "070701"sv}, {0, "070702"sv}, {0, "\xC7\x71"sv}, {0, "\x71\xC7"sv}},
     nullptr,
     {}},
    {"application/x-iso9660-image",
     "ISO 9660 image",
     kArchive,
     {{uint32(kIsoMagicOffset), "CD001"sv}},
     nullptr,
     {}},
    {"application/x-lzh-compressed", "LHA archive", kArchive, {}, is_lha, {}, LegacyCharset::kCp437},
    {"application/vnd.ms-cab-compressed", "cabinet archive", kArchive, {{0, "MSCF\0\0\0\0"sv}}, nullptr, {}},
    {"application/x-xar", "xar archive", kArchive, {{0, "xar!"sv}}, nullptr, {}},
    {"application/x-archive", "ar archive", kArchive, {{0, "!<arch>\n"sv}}, nullptr, {}},
    {"application/gzip", "gzip data", kCompressed, {{0, "\x1F\x8B"sv}}, nullptr, {".gz"sv}},
    {"application/x-bzip2", "bzip2 data", kCompressed, {{0, "BZh"sv}}, nullptr, {".bz2"sv}},
    {"application/x-xz",
     "xz data",
     kCompressed,
     {{0, "\xFD"
          "7zXZ\0"sv}},
     nullptr,
     {".xz"sv}},
    {"application/zstd", "zstd data", kCompressed, {{0, "\x28\xB5\x2F\xFD"sv}}, nullptr, {".zst"sv}},
    {"application/x-lz4",
     "lz4 data",
     kCompressed,
     {{0, "\x04\x22\x4D\x18"sv}, {0, "\x02\x21\x4C\x18"sv}},
     nullptr,
     {".lz4"sv}},
    {"application/x-lzma", "lzma data", kCompressed, {}, is_lzma, {".lzma"sv}},
    {"application/x-compress", "compress data", kCompressed, {{0, "\x1F\x9D"sv}}, nullptr, {".Z"sv}},
    {"application/x-lzip", "lzip data", kCompressed, {{0, "LZIP"sv}}, nullptr, {".lz"sv}},
    {"application/x-lzop", "lzop data", kCompressed, {{0, "\x89LZO\0\r\n\x1A\n"sv}}, nullptr, {".lzo"sv}},
};

// sniff_archive reads a magic beyond the header into a small buffer of its own.
constexpr bool far_magics_are_short() {
    for (const ArchiveFormat& format : kFormats) {
        for (const ArchiveMagic& magic : format.magics) {
            if (magic.bytes.size() > kFarMagicMax)
                return false;
        }
    }
    return true;
}
static_assert(far_magics_are_short());
static_assert(std::size(kFormats) == kArchiveFormatCount);

} // namespace

std::span<const ArchiveFormat> archive_formats() {
    return kFormats;
}

const ArchiveFormat* find_archive_format(std::string_view mime) {
    for (const ArchiveFormat& format : kFormats) {
        if (mime == format.mime)
            return &format;
    }
    return nullptr;
}
