#pragma once
/// Recognising archives by their magic numbers, before libarchive is asked at all.

#include <support/DataIO.h>

#include <translators/common/archive_formats.h>
#include <translators/common/stream_io.h>

/// The result of sniffing: the kind and, for a recognised source, its row of the format table.
struct SniffResult {
    SniffKind kind = SniffKind::kNone;
    const char* mime = "";
    const char* name = "";
    /// The matching row, or null.
    const ArchiveFormat* format = nullptr;
};

/// Bytes sniff_header wants from the start of the source (the tar magic sits at offset 257).
constexpr size_t kSniffHeaderSize = 512;
/// Where an ISO 9660 image keeps its first volume descriptor's identifier "CD001".
constexpr off_t kIsoMagicOffset = 32769;
/// Longest magic the format table may hold.
constexpr size_t kFarMagicMax = 16;

/// Judges the first bytes of a source (size may be below kSniffHeaderSize for a short source). Magics
/// that lie beyond kSniffHeaderSize (ISO 9660's) are not looked at; sniff_archive reads those.
SniffResult sniff_header(const uint8* header, size_t size);

/// Reads what sniff_header needs from source, starting at start, and judges it; small further reads
/// look for the magics that lie beyond the header. When header is given, it receives the first
/// kSniffHeaderSize bytes and *headerSize their count.
SniffResult sniff_archive(BPositionIO* source, off_t start, uint8* header = nullptr,
                          size_t* headerSize = nullptr);
