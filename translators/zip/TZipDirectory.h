#pragma once
/// TZipDirectory: a zip's central directory read record by record, without libzip and without keeping
/// the records.

#include <support/DataIO.h>
#include <support/SupportDefs.h>

#include <string_view>
#include <vector>

/// One central-directory record, as a listing and the search for an entry's bytes need it.
struct TZipRecord {
    /// The name as libzip gives its raw form: the Unicode Path field's name when that field is sound
    /// and its CRC matches the stored name, else the stored bytes. Valid until the next read.
    std::string_view name;
    /// Whether the name reads the same whatever charset is chosen: marked as UTF-8 (the flag or the
    /// Unicode Path field) or 7-bit.
    bool marked = false;
    /// The host system of "version made by" (0 DOS, 3 Unix, 10 Windows NTFS, ...).
    uint8 hostSystem = 0;
    uint16 flags = 0;
    uint16 method = 0;
    uint64 compressedSize = 0;
    uint64 size = 0;
    /// Where the entry's local header lies, from the archive's start.
    uint64 localHeader = 0;
};

/// Reads the end records (with Zip64's locator and end record) and then the central headers in order,
/// each with its extra fields, through one buffer: memory stays flat however many entries there are.
///
/// It takes only directories that libzip would read, and reads them as libzip does; whatever it does
/// not handle, or is in any way unsound (several end records, counts or sizes that do not add up, an
/// offset outside the file, a name past the directory's end, split or spanned sets, WinZip AES, Zip64
/// fields that do not fit), is B_UNSUPPORTED: the caller then asks libzip, so that such a zip gets
/// exactly the answer, or the failure, it got before.
///
/// Not thread-safe; one reader serves one pass at a time.
class TZipDirectory {
public:
    /// Records beyond this many are left to libzip, which tells the archive as having too many.
    static constexpr uint64 kMaxRecords = 1 << 20;

    /// Finds the directory of the zip that is `size` bytes of `stream` from `start` on. B_OK, else
    /// B_UNSUPPORTED, or the stream's error.
    status_t SetTo(BPositionIO* stream, off_t start, off_t size);

    /// The records the end record announces.
    uint64 Count() const { return fCount; }

    /// The next record in directory order; B_ENTRY_NOT_FOUND after the last, once the records filled the
    /// directory exactly; B_UNSUPPORTED for a record left to libzip.
    status_t Next(TZipRecord* record);
    /// Starts again at the first record.
    void Rewind();
    /// Where the record Next gave last begins in the directory, for ReadAt.
    uint64 RecordOffset() const { return fRecordOffset; }
    /// The record that begins at `offset` in the directory, as Next gave it.
    status_t ReadAt(uint64 offset, TZipRecord* record);

    /// Reads `length` bytes at `at` of the archive into `bytes`; false when they are not all there.
    bool ReadArchive(uint64 at, size_t length, std::vector<char>* bytes) const;

private:
    /// Makes [at, at + length) of the directory available at fBuffer + (at - fBufferStart).
    status_t Fill(uint64 at, uint64 length);
    status_t Parse(uint64 at, TZipRecord* record, uint64* recordLength);

    BPositionIO* fStream = nullptr;
    off_t fStart = 0;
    off_t fSize = 0;
    uint64 fDirectory = 0;
    uint64 fDirectorySize = 0;
    uint64 fCount = 0;
    uint64 fNext = 0;
    uint64 fRead = 0;
    uint64 fRecordOffset = 0;
    std::vector<char> fBuffer;
    uint64 fBufferStart = 0;
    uint64 fBufferLength = 0;
};
