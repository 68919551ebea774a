#pragma once
/// TArchiveReader: one libarchive read handle over a BPositionIO, shared by the lister and the
/// extractor.

#include <plugin/api/archive_failure.h>
#include <support/DataIO.h>

#include <translators/archive/TStreamDecoder.h>
#include <translators/common/TNameSet.h>
#include <translators/common/archive_sniff.h>

#include <archive.h>
#include <functional>
#include <memory>
#include <string>

struct archive;
struct archive_entry;

/// Reads an archive entry by entry. libarchive's codes become one policy: ARCHIVE_WARN goes on,
/// ARCHIVE_FAILED fails the current entry only, ARCHIVE_FATAL closes the archive. A warning from an
/// entry's data is the exception: libarchive reports a failed check (zip's CRC) that way, so it fails
/// the entry.
///
/// Names come out in UTF-8 whatever the calling thread's locale: every call sets a UTF-8 locale for
/// its own length, so a reader may be used by one thread after another.
///
/// Reads go through the source's ReadAt from the position the source had at Open, with seek and skip
/// callbacks, so formats that need it (zip's central directory) read the source out of order.
class TArchiveReader {
public:
    TArchiveReader();
    ~TArchiveReader();
    TArchiveReader(const TArchiveReader&) = delete;
    TArchiveReader& operator=(const TArchiveReader&) = delete;

    /// Most entries NextEntry walks through, and most bytes their names may take together: beyond them
    /// an archive counts as damaged, so that a small, highly compressed input cannot make a listing
    /// grow without end.
    static constexpr int32 kMaxEntries = 1 << 20;
    static constexpr size_t kMaxNameBytes = size_t(256) << 20;

    /// Lowers the entry limit (for tests, which cannot afford a million entries).
    void SetEntryLimit(int32 limit) { fEntryLimit = limit; }

    /// Reads from source from now on instead of the stream Open was given. For a reader kept between
    /// requests: source must hold the same bytes from the same start (the same file, unchanged), and
    /// may be null while no call is made.
    void Rebind(BPositionIO* source) {
        fSource = source;
        if (fDecoder != nullptr)
            fDecoder->Rebind(source);
    }

    /// Whether the archive is open: Open succeeded and no fatal error closed it since.
    bool IsOpen() const { return fArchive != nullptr; }

    /// Whether reading on after an entry's data finds the same next entry as skipping that data does.
    /// It does wherever headers give every entry's place. Not for zip: libarchive reads a zip as a
    /// stream unless it takes its central directory, where it finds the next header by what the data
    /// it read says, and a damaged one then shows other entries to a reader that read through than to
    /// a walk. Which of the two a damaged zip gets cannot be told from outside (an end record that
    /// merely looks whole is not enough), and the zip translator serves every zip libzip can open.
    bool ReadsOnLikeAWalk() const { return fReadsOnLikeAWalk; }

    /// Sniffs source and opens it with the formats its first bytes call for. B_NO_TRANSLATOR when it
    /// is not an archive we read (libarchive is then never asked), B_ILLEGAL_DATA when libarchive
    /// cannot open it after all, or when it is compressed more than once (each layer multiplies what a
    /// few bytes can unpack to).
    /// password, when not null or empty, is offered to libarchive for encrypted entries (zip's
    /// traditional and WinZip AES encryption); the reader keeps it only while it is open. gzip, bzip2
    /// and xz are decoded by our own TStreamDecoder rather than libarchive's filters, so that every
    /// check value is tested and the walk can record into `record` (when given) where decoding may
    /// later begin again.
    status_t Open(BPositionIO* source, const char* password = nullptr, TStreamIndex* record = nullptr);

    /// Opens a compressed tar for reading from the entry whose headers begin at headerOffset of the
    /// decoded stream, decoding from index's nearest point before it (see TStreamIndex); the first
    /// NextEntry gives that entry. index must have been recorded by a walk of the same file.
    status_t OpenAt(BPositionIO* source, std::shared_ptr<const TStreamIndex> index, uint64 headerOffset);

    /// Whether our own decoder reads the stream, so that HeaderOffset applies.
    bool Decodes() const { return fDecoder != nullptr; }

    /// Where the current entry's first header begins in the decoded stream.
    uint64 HeaderOffset() const;

    /// The password the reader was opened with, "" for none.
    const std::string& Password() const { return fPassword; }

    /// Whether the current entry is encrypted in a way libarchive cannot decrypt here (7z AES, RAR).
    bool CannotDecrypt() const;

    /// The failure of an archive whose encryption cannot be decrypted here, naming its format.
    TArchiveFailure EncryptionFailure() const;

    /// What sniffing found.
    const SniffResult& Sniffed() const { return fSniff; }

    /// Moves to the next entry. B_OK: an entry to read; B_BAD_DATA: an entry whose header failed (it
    /// still counts, its data cannot be read); B_ENTRY_NOT_FOUND: past the last entry; B_ILLEGAL_DATA:
    /// the archive is damaged and closed (a gzip stream whose check fails, or that is cut short, fails
    /// here after its last entry); B_CANCELED: the stop test asked to stop.
    status_t NextEntry();

    /// A test asked between the reads of a long walk (every 64 KiB read or inflated); true stops it.
    void SetStopTest(std::function<bool()> stopped) {
        fStopTest = std::move(stopped);
        fStopSeen = false;
    }
    /// Whether the stop test asks to stop.
    bool Stopped() const;

    /// Reads the current entry's data through and drops it where skipping it would decompress it
    /// anyway, so that the stop test is asked on the way; else leaves it to NextEntry to skip. A 7z
    /// whose data nothing has read yet is skipped for free: libarchive only counts what it passes over
    /// and decompresses it when a later entry's data is read, so a listing decompresses nothing. A
    /// stream our own decoder reads is passed over in libarchive's buffers, without a copy.
    /// B_CANCELED when stopped, else B_OK: a failure is left for the next header to meet.
    status_t SkipEntryData();

    /// The current entry's name as stored (for a single compressed file: the UTF-8 name it is given),
    /// whether that counts as marked UTF-8 (see name_is_marked), and whether the entry is a folder.
    /// A listing gathers these into a TNameSet.
    const std::string& StoredName() const { return fStoredName; }
    bool NameIsMarked() const { return fNameMarked; }
    bool IsFolder() const { return fFolder; }

    /// The current entry's name in UTF-8, decided alone; folder entries end in "/".
    std::string EntryName() const;

    /// The legacy charset of the archive's format.
    LegacyCharset Legacy() const;

    /// The current entry's path as the archive stores it, and for a hard link the stored path of the
    /// entry it names (else ""): hard links are matched on these, never on the converted names.
    std::string StoredPath() const;
    std::string HardlinkTarget() const;

    /// Whether the current entry is a hard link that carries no data of its own, so that its data is
    /// that of the entry HardlinkTarget names.
    bool IsDatalessHardlink() const;

    /// The size of the current entry's data as its header gives it, or -1 when it has none to give:
    /// headers of folders, links and streams without sizes.
    int64 KnownSize() const;

    /// Whether skipping an entry's data costs decompressing it: the archive is compressed as a whole,
    /// or its format packs entries together (solid 7z, rar, cab).
    bool SkippingDecompresses() const;

    /// Streams the current entry's data to destination through one fixed buffer. Fails when the data is
    /// damaged, truncated or fails its check, or when the destination refuses a write. In a gzip
    /// stream, the entry whose data completes the stream also fails when the stream's check does.
    status_t CopyEntryTo(BDataIO* destination);

    /// libarchive's text for the last failure, or "".
    const char* ErrorString() const { return fError.c_str(); }

    /// Why the last request failed: its cause, and as its detail where (when given, such as "after
    /// entry 3"), then ": " and libarchive's own words when it had any.
    TArchiveFailure Failure(const std::string& where = std::string()) const;

private:
    status_t OpenFrom(BPositionIO* source, const char* password, TStreamIndex* record,
                      std::shared_ptr<const TStreamIndex> resume, uint64 resumeAt);
    static la_ssize_t ReadCallback(struct archive*, void* data, const void** buffer);
    static la_int64_t SeekCallback(struct archive*, void* data, la_int64_t offset, int whence);
    static la_int64_t SkipCallback(struct archive*, void* data, la_int64_t request);

    /// Turns a libarchive code into our status, closing the archive on ARCHIVE_FATAL.
    status_t Check(int code);
    void Close();
    off_t SourceSize();
    /// libarchive's next header, and nothing else: the sanitizer runs name this function to let
    /// through a false report from inside libarchive's cpio reader (see scripts/asan.supp).
    [[gnu::noinline]] int NextHeader(struct archive_entry** entry);
    /// At the archive's end: reads a decoded stream on to its end; false, closed, when its check
    /// fails, it is cut short, or the walk is stopped. More than 16 MiB after the archive's end is
    /// left unchecked.
    bool CheckStreamEnd();
    /// A path field of the current entry as libarchive reads it, "" when unset.
    std::string Stored(const char* (*field)(struct archive_entry*)) const;

    BPositionIO* fSource = nullptr;
    off_t fStart = 0;
    off_t fPosition = 0;
    off_t fSize = -1;
    struct archive* fArchive = nullptr;
    struct archive_entry* fEntry = nullptr;
    bool fEntryFailed = false;
    int32 fEntryLimit = kMaxEntries;
    int32 fEntryCount = 0;
    size_t fNameBytes = 0;
    SniffResult fSniff;
    std::string fSourcePath;
    uint8 fHeader[kSniffHeaderSize];
    size_t fHeaderSize = 0;
    std::string fStoredName;
    bool fNameMarked = false;
    bool fFolder = false;
    std::string fError;
    std::string fPassword;
    bool fPasswordGiven = false;
    /// libarchive's errno for the last failure, 0 for the reader's own.
    int fErrno = 0;
    bool fReadsOnLikeAWalk = true;
    // Some entry's data has been read since Open.
    bool fDataRead = false;
    // The last failure came from an entry that is encrypted.
    bool fEncrypted = false;
    // gzip, bzip2 or xz decoded by us rather than by libarchive, so that every check is tested and
    // where decoding may begin again can be recorded.
    std::unique_ptr<TStreamDecoder> fDecoder;
    // The decoded offset libarchive's stream begins at.
    uint64 fBase = 0;
    // A header read ahead by CopyEntryTo, which NextEntry hands out next.
    bool fPeeked = false;
    int fPeekedCode = ARCHIVE_OK;
    struct archive_entry* fPeekedEntry = nullptr;
    std::function<bool()> fStopTest;
    mutable bool fStopSeen = false;
    // Allocated once a source is known to be an archive, so that declining a file costs no more.
    std::unique_ptr<char[]> fReadBuffer;
    std::unique_ptr<char[]> fDataBuffer;
};
