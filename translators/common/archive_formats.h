#pragma once
/// The one table of the archive formats the translator reads. Sniffing, the input formats the
/// translator advertises and the compression suffixes stripped from a single compressed file's name all
/// come from it, so that a new format is one row here.

#include <support/SupportDefs.h>
#include <translators/common/TNameSet.h>

#include <cstddef>
#include <span>
#include <string_view>

/// What the first bytes of a source look like.
enum class SniffKind {
    kNone,       ///< not an archive we read
    kArchive,    ///< an archive format (zip, 7z, tar, ...)
    kCompressed, ///< a compressed stream: a tar inside it, or a single compressed file
};

/// Bytes that mark a format at a fixed offset from the start of the source.
struct ArchiveMagic {
    uint32 offset = 0;
    std::string_view bytes;
};

/// One format: how to recognise it, how to advertise it, and what its single-file suffixes are.
struct ArchiveFormat {
    const char* mime;
    const char* name;
    SniffKind kind;
    /// Up to five magics, any of which marks the format; unused ones are empty.
    ArchiveMagic magics[5];
    /// A check for formats that have no fixed magic (or have an older form without one), run only when
    /// no magic matched; may be null.
    bool (*probe)(const uint8* header, size_t size);
    /// Suffixes of a single compressed file in this format, stripped to name its only entry.
    std::string_view suffixes[2];
    LegacyCharset legacyCharset = LegacyCharset::kLatin1;
};

/// Rows in the table.
constexpr size_t kArchiveFormatCount = 19;

/// Every format, in the order sniffing tries them.
std::span<const ArchiveFormat> archive_formats();

/// The row for mime, or null.
const ArchiveFormat* find_archive_format(std::string_view mime);
