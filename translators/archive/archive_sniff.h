#pragma once
/// Recognising archives by their magic numbers, before libarchive is asked at all.

#include <support/DataIO.h>

/// What the first bytes of a source look like.
enum class SniffKind {
    kNone,       ///< not an archive we read
    kArchive,    ///< an archive format (zip, 7z, tar, ...)
    kCompressed, ///< a compressed stream: a tar inside it, or a single compressed file
};

/// The result of sniff_archive: the kind and, for a recognised source, its MIME type and a short name.
struct SniffResult {
    SniffKind kind = SniffKind::kNone;
    const char* mime = "";
    const char* name = "";
    /// The source is a zip archive, whose names need the zip charset rules.
    bool zip = false;
};

/// Bytes sniff_header wants from the start of the source (the tar magic sits at offset 257).
constexpr size_t kSniffHeaderSize = 512;
/// Where an ISO 9660 image keeps its first volume descriptor's identifier "CD001".
constexpr off_t kIsoMagicOffset = 32769;

/// Judges the first bytes of a source (size may be below kSniffHeaderSize for a short source).
SniffResult sniff_header(const uint8* header, size_t size);

/// Reads what sniff_header needs from source, starting at start, and judges it; a second small read
/// looks for an ISO 9660 image.
SniffResult sniff_archive(BPositionIO* source, off_t start);

/// Reads up to size bytes at position, retrying short reads; the byte count read, or a negative status.
ssize_t read_fully(BPositionIO* source, off_t position, void* buffer, size_t size);
