#include <translators/archive/TArchiveReader.h>

#include <translators/common/failure_causes.h>

#include <translators/archive/entry_names.h>

#include <plugin/api/archive_protocol.h>

#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// One buffer for what libarchive reads, one for what it hands back; both fixed, whatever the entry.
constexpr size_t kReadBufferSize = 64 * 1024;
constexpr size_t kDataBufferSize = 64 * 1024;

// libarchive converts names to the calling thread's locale charset. A UTF-8 locale for the duration of
// a read makes marked names (zip's UTF-8 flag, 7z, Joliet, pax) come out as UTF-8 whatever locale the
// host runs in, while names the archive does not mark stay raw bytes for entry_name_to_utf8.
struct Utf8Locale {
    locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    Utf8Locale() {
        if (locale == locale_t(nullptr))
            locale = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", locale_t(nullptr));
    }
    // The image may be unloaded and loaded again; each load frees what it made.
    ~Utf8Locale() {
        if (locale != locale_t(nullptr))
            freelocale(locale);
    }
};

locale_t utf8_locale() {
    static Utf8Locale holder;
    return holder.locale;
}

// The UTF-8 locale on the calling thread for one call of the reader, the thread's own one after.
class LocaleScope {
public:
    LocaleScope() {
        if (utf8_locale() != locale_t(nullptr))
            fSaved = uselocale(utf8_locale());
    }
    ~LocaleScope() {
        if (fSaved != locale_t(nullptr))
            uselocale(fSaved);
    }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    locale_t fSaved = locale_t(nullptr);
};

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TArchiveReader::TArchiveReader() = default;

TArchiveReader::~TArchiveReader() {
    Close();
}

void TArchiveReader::Close() {
    if (fArchive != nullptr) {
        archive_read_free(fArchive);
        fArchive = nullptr;
    }
    fEntry = nullptr;
    fPeeked = false;
    // The password goes with the archive it opened.
    std::fill(fPassword.begin(), fPassword.end(), '\0');
    fPassword.clear();
}

status_t TArchiveReader::Open(BPositionIO* source, const char* password, TStreamIndex* record) {
    return OpenFrom(source, password, record, nullptr, 0);
}

status_t TArchiveReader::OpenAt(BPositionIO* source, std::shared_ptr<const TStreamIndex> index,
                                uint64 headerOffset) {
    if (index == nullptr)
        return B_BAD_VALUE;
    return OpenFrom(source, nullptr, nullptr, std::move(index), headerOffset);
}

status_t TArchiveReader::OpenFrom(BPositionIO* source, const char* password, TStreamIndex* record,
                                  std::shared_ptr<const TStreamIndex> resume, uint64 resumeAt) {
    if (source == nullptr)
        return B_BAD_VALUE;
    Close();
    fPassword = password != nullptr ? password : "";
    fPasswordGiven = !fPassword.empty();
    fDecoder.reset();
    fBase = 0;
    const bool resuming = resume != nullptr;
    fSource = source;
    fSourcePath.clear();
    fStart = source->Position();
    if (fStart < 0)
        fStart = 0;
    fPosition = 0;
    fSize = -1;

    fSniff = sniff_archive(source, fStart, fHeader, &fHeaderSize);
    if (fSniff.kind == SniffKind::kNone)
        return B_NO_TRANSLATOR;
    fReadsOnLikeAWalk = fSniff.format != find_archive_format("application/zip");
    // Compressed streams are decoded here rather than by libarchive, which never tests a gzip member's
    // trailer, and whose filters cannot begin in the middle.
    fDecoder = make_stream_decoder(fSniff.format);
    if (fDecoder == nullptr && resuming)
        return B_BAD_VALUE;
    if (fDecoder != nullptr) {
        status_t status = resuming ? fDecoder->Resume(source, fStart, std::move(resume), resumeAt)
                                   : fDecoder->Start(source, fStart, record);
        if (status != B_OK) {
            fError = fDecoder->Error();
            fDecoder.reset();
            return status == B_NO_MEMORY ? status : status_t(B_NO_TRANSLATOR);
        }
        fBase = resumeAt;
    }

    LocaleScope utf8;
    fError.clear();
    fEncrypted = false;
    if (fReadBuffer == nullptr) {
        fReadBuffer = std::make_unique_for_overwrite<char[]>(kReadBufferSize);
        fDataBuffer = std::make_unique_for_overwrite<char[]>(kDataBufferSize);
    }
    fArchive = archive_read_new();
    if (fArchive == nullptr)
        return B_NO_MEMORY;
    archive_read_support_filter_all(fArchive);
    archive_read_support_format_all(fArchive);
    // A compressed stream that holds no archive is a single file; raw bids below every real format.
    if (fSniff.kind == SniffKind::kCompressed)
        archive_read_support_format_raw(fArchive);
    archive_read_set_read_callback(fArchive, ReadCallback);
    // A decoded stream can neither seek nor skip: libarchive reads through what it passes over.
    if (fDecoder == nullptr) {
        archive_read_set_seek_callback(fArchive, SeekCallback);
        archive_read_set_skip_callback(fArchive, SkipCallback);
    }
    archive_read_set_callback_data(fArchive, this);
    // libarchive refuses an empty passphrase; without one an encrypted entry fails as needing one.
    if (!fPassword.empty() && archive_read_add_passphrase(fArchive, fPassword.c_str()) != ARCHIVE_OK) {
        Close();
        return B_NO_MEMORY;
    }
    status_t status = Check(archive_read_open1(fArchive));
    if (status != B_OK) {
        Close();
        return B_ILLEGAL_DATA;
    }
    // A magic before bytes that do not decode is no compressed file.
    if (fDecoder != nullptr && !resuming && fDecoder->Produced() == 0 && !fDecoder->Error().empty()) {
        Close();
        return B_NO_TRANSLATOR;
    }
    // Without a decompressing filter the raw format would take any file that merely starts like a
    // compressed one as a single entry.
    if (fSniff.kind == SniffKind::kCompressed && fDecoder == nullptr && archive_filter_count(fArchive) < 2) {
        Close();
        return B_NO_TRANSLATOR;
    }
    // One layer of compression expands by its codec's ratio at most; every further layer multiplies
    // that, so a file of a few KiB could unpack to terabytes. libarchive would stack up to 25.
    int expanding = fDecoder != nullptr ? 1 : 0;
    for (int i = 0; i < archive_filter_count(fArchive); i++) {
        int code = archive_filter_code(fArchive, i);
        if (code != ARCHIVE_FILTER_NONE && code != ARCHIVE_FILTER_UU && code != ARCHIVE_FILTER_RPM)
            expanding++;
    }
    if (expanding > 1) {
        fErrno = 0;
        fError = "the archive is compressed more than once";
        Close();
        return B_ILLEGAL_DATA;
    }
    fEntryCount = 0;
    fNameBytes = 0;
    fDataRead = false;
    return B_OK;
}

status_t TArchiveReader::Check(int code) {
    switch (code) {
    case ARCHIVE_OK:
        return B_OK;
    case ARCHIVE_EOF:
        return B_ENTRY_NOT_FOUND;
    case ARCHIVE_WARN:
        return B_OK;
    default:
        break;
    }
    const char* text = fArchive != nullptr ? archive_error_string(fArchive) : nullptr;
    fError = text != nullptr ? text : "";
    fErrno = fArchive != nullptr ? archive_errno(fArchive) : 0;
    // libarchive tells a stream that ended early as cut; our decoder knows whether it was cut or
    // damaged.
    if (fDecoder != nullptr && !fDecoder->Error().empty()) {
        fErrno = 0;
        fError = fDecoder->Error();
    }
    // libarchive fails without a word where a zip read as a stream ends without its central directory:
    // at the end of the file, that is a file cut short.
    if (fError.empty() && fDecoder == nullptr && SourceSize() >= 0 && fPosition >= SourceSize()) {
        fErrno = 0;
        fError = "truncated: the file ends where more was expected";
    }
    if (code == ARCHIVE_FAILED || code == ARCHIVE_RETRY)
        return B_BAD_DATA;
    Close();
    return B_ILLEGAL_DATA;
}

status_t TArchiveReader::NextEntry() {
    if (fArchive == nullptr)
        return B_ILLEGAL_DATA;
    LocaleScope utf8;
    fEntry = nullptr;
    fStoredName.clear();
    fNameMarked = false;
    fFolder = false;
    struct archive_entry* entry = nullptr;
    int code;
    if (fPeeked) {
        // CopyEntryTo has read this header already.
        fPeeked = false;
        code = fPeekedCode;
        entry = fPeekedEntry;
    } else {
        if (Stopped())
            return B_CANCELED;
        code = NextHeader(&entry);
    }
    status_t status = Check(code);
    if (status == B_ENTRY_NOT_FOUND && !CheckStreamEnd())
        return B_ILLEGAL_DATA;
    if (status == B_ENTRY_NOT_FOUND || status == B_ILLEGAL_DATA)
        return status;
    if (fEntryCount >= fEntryLimit) {
        fErrno = 0;
        fError = "the archive has too many entries";
        Close();
        return B_ILLEGAL_DATA;
    }
    fEntryCount++;
    fEntry = entry;
    fEntryFailed = status != B_OK;

    if (archive_format(fArchive) == ARCHIVE_FORMAT_RAW) {
        if (fSourcePath.empty())
            fSourcePath = source_file_path(fSource);
        fStoredName = single_entry_name(fSourcePath, fHeader, fHeaderSize);
        fNameMarked = true;
    } else {
        const char* raw = archive_entry_pathname(entry);
        if (raw == nullptr)
            raw = archive_entry_pathname_utf8(entry);
        fStoredName = raw != nullptr ? raw : "";
        fNameMarked = name_is_marked(fStoredName);
        fFolder = archive_entry_filetype(entry) == AE_IFDIR;
    }
    fNameBytes += fStoredName.size();
    if (fNameBytes > kMaxNameBytes) {
        fErrno = 0;
        fError = "the archive's entry names are too long";
        Close();
        return B_ILLEGAL_DATA;
    }
    return fEntryFailed ? status_t(B_BAD_DATA) : status_t(B_OK);
}

status_t TArchiveReader::CopyEntryTo(BDataIO* destination) {
    if (destination == nullptr)
        return B_BAD_VALUE;
    if (fArchive == nullptr || fEntry == nullptr)
        return B_NO_INIT;
    LocaleScope utf8;
    fError.clear();
    fEncrypted = archive_entry_is_encrypted(fEntry) != 0;
    if (fEntryFailed)
        return B_BAD_DATA;

    bool regular = archive_entry_filetype(fEntry) == AE_IFREG && archive_entry_hardlink(fEntry) == nullptr;
    bool sizeKnown = archive_entry_size_is_set(fEntry) != 0;
    int64 expected = archive_entry_size(fEntry);
    int64 total = 0;
    fDataRead = true;
    for (;;) {
        la_ssize_t got = archive_read_data(fArchive, fDataBuffer.get(), kDataBufferSize);
        if (got == 0)
            break;
        if (got == ARCHIVE_WARN) {
            // Headers may warn and go on, but a warning from the data is a failed check (zip's CRC
            // comes this way, after the last byte): the entry fails, so that no caller keeps it as good.
            const char* text = archive_error_string(fArchive);
            fError = text != nullptr ? text : "";
            fErrno = archive_errno(fArchive);
            return B_BAD_DATA;
        }
        if (got < 0) {
            status_t status = Check(int(got));
            return status == B_OK ? B_BAD_DATA : status;
        }
        status_t status = write_fully(destination, fDataBuffer.get(), size_t(got));
        if (status != B_OK)
            return status;
        total += got;
    }
    if (regular && sizeKnown && total != expected) {
        fErrno = 0;
        fError = "entry data does not match its recorded size";
        return B_BAD_DATA;
    }
    // The stream's check covers every byte, so it is told by the entry whose data completes the stream:
    // whether this one does shows only in the next header.
    if (fDecoder != nullptr) {
        fEntry = nullptr;
        fPeekedEntry = nullptr;
        fPeekedCode = NextHeader(&fPeekedEntry);
        fPeeked = true;
        if (fPeekedCode == ARCHIVE_EOF && !CheckStreamEnd()) {
            fPeeked = false;
            Close();
            return B_BAD_DATA;
        }
    }
    return B_OK;
}

status_t TArchiveReader::SkipEntryData() {
    if (fArchive == nullptr || fEntry == nullptr || fEntryFailed)
        return B_OK;
    if (!SkippingDecompresses() || !fReadsOnLikeAWalk)
        return B_OK;
    if (!fDataRead && (archive_format(fArchive) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_7ZIP)
        return B_OK;
    LocaleScope utf8;
    if (fDecoder != nullptr) {
        // Our decoder asks the stop test at every block it hands libarchive, so libarchive may pass
        // over the data itself, without copying it out.
        if (archive_read_data_skip(fArchive) != ARCHIVE_OK && Stopped())
            return B_CANCELED;
        return B_OK;
    }
    for (;;) {
        if (Stopped())
            return B_CANCELED;
        la_ssize_t got = archive_read_data(fArchive, fDataBuffer.get(), kDataBufferSize);
        // A failure is left to the next header, which meets it as skipping would have.
        if (got <= 0)
            return B_OK;
    }
}

bool TArchiveReader::CheckStreamEnd() {
    if (fDecoder == nullptr || fDecoder->EndedWhole())
        return true;
    // The archive has ended; what follows it (padding, another member) is read through to the
    // stream's last check. tar pads to its record size; far more than that after the archive is no
    // padding, and is not decoded just to check it, since nothing can stop that read in an extraction.
    constexpr uint64 kMostAfterTheEnd = uint64(16) << 20;
    const uint64 end = fDecoder->Produced();
    for (;;) {
        if (fDecoder->Produced() - end > kMostAfterTheEnd)
            return true;
        if (Stopped()) {
            fErrno = 0;
            fError = "stopped";
            Close();
            return false;
        }
        const void* block = nullptr;
        ssize_t got = fDecoder->Read(&block);
        if (got == 0)
            return true;
        if (got < 0) {
            fErrno = 0;
            fError = fDecoder->Error();
            Close();
            return false;
        }
    }
}

int TArchiveReader::NextHeader(struct archive_entry** entry) {
    return archive_read_next_header(fArchive, entry);
}

bool TArchiveReader::Stopped() const {
    // Once asked to stop, the walk stays stopped without asking again.
    if (!fStopSeen && fStopTest && fStopTest())
        fStopSeen = true;
    return fStopSeen;
}

int64 TArchiveReader::KnownSize() const {
    if (fEntry == nullptr || fEntryFailed || archive_entry_filetype(fEntry) != AE_IFREG ||
        archive_entry_hardlink(fEntry) != nullptr || archive_entry_size_is_set(fEntry) == 0)
        return -1;
    int64 size = archive_entry_size(fEntry);
    return size >= 0 ? size : -1;
}

bool TArchiveReader::SkippingDecompresses() const {
    if (fArchive == nullptr)
        return false;
    if (fDecoder != nullptr)
        return true;
    for (int i = 0; i < archive_filter_count(fArchive); i++) {
        if (archive_filter_code(fArchive, i) != ARCHIVE_FILTER_NONE)
            return true;
    }
    switch (archive_format(fArchive) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_7ZIP:
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5:
    case ARCHIVE_FORMAT_CAB:
        return true;
    default:
        return false;
    }
}

LegacyCharset TArchiveReader::Legacy() const {
    return fSniff.format != nullptr ? fSniff.format->legacyCharset : LegacyCharset::kLatin1;
}

std::string TArchiveReader::EntryName() const {
    std::string name = fNameMarked ? fStoredName : TNameSet::OneName(fStoredName, false, Legacy());
    if (fFolder && (name.empty() || name.back() != '/'))
        name += '/';
    return name;
}

std::string TArchiveReader::StoredPath() const {
    return Stored(archive_entry_pathname);
}

std::string TArchiveReader::HardlinkTarget() const {
    return Stored(archive_entry_hardlink);
}

std::string TArchiveReader::Stored(const char* (*field)(struct archive_entry*)) const {
    if (fEntry == nullptr)
        return std::string();
    LocaleScope utf8;
    const char* text = field(fEntry);
    return text != nullptr ? text : "";
}

bool TArchiveReader::IsDatalessHardlink() const {
    // tar stores a hard link as a header only; pax and cpio may give a link its data, which then wins.
    return fEntry != nullptr && archive_entry_hardlink(fEntry) != nullptr &&
           (!archive_entry_size_is_set(fEntry) || archive_entry_size(fEntry) == 0);
}

bool TArchiveReader::CannotDecrypt() const {
    // libarchive's capability bits say which formats can tell encryption, not which can undo it: of
    // the encrypted formats, it decrypts zip's only.
    return fArchive != nullptr && fEntry != nullptr && archive_entry_is_encrypted(fEntry) != 0 &&
           (archive_format(fArchive) & ARCHIVE_FORMAT_BASE_MASK) != ARCHIVE_FORMAT_ZIP;
}

TArchiveFailure TArchiveReader::EncryptionFailure() const {
    const char* format = "this archive's";
    if (fSniff.format == find_archive_format("application/x-7z-compressed"))
        format = "7z";
    else if (fSniff.format == find_archive_format("application/vnd.rar"))
        format = "RAR";
    else if (fSniff.format != nullptr)
        format = fSniff.format->name;
    return TArchiveFailure(kCauseEncryptionUnsupported,
                           std::string(format) + " encryption is not supported here");
}

TArchiveFailure TArchiveReader::Failure(const std::string& where) const {
    if (contains(fError, "currently not supported") || contains(fError, "encryption support unavailable") ||
        contains(fError, "ncryption is not supported"))
        return EncryptionFailure();
    // What the system ran out of has libarchive's errno; encryption has a flag. For the archive's own
    // faults libarchive has no codes, only its texts: they are matched case by case, and whatever is
    // not recognised counts as damage. An encrypted entry that fails with a password given was most
    // likely decrypted with the wrong one: zip's traditional encryption checks a password against one
    // byte only, so one in 256 wrong passwords is found out by the data alone.
    TArchiveCause cause = fEncrypted ? (fPasswordGiven ? kCauseWrongPassword : kCauseEncrypted)
                                     : cause_of_error(TErrorSource::kSystem, fErrno);
    if (contains(fError, "ncorrect passphrase"))
        cause = kCauseWrongPassword;
    if (cause == kCauseUnknown || cause == kCauseDamaged) {
        if (contains(fError, "ncrypt") || contains(fError, "assphrase"))
            cause = kCauseEncrypted;
        else if (contains(fError, "nsupported") || contains(fError, "not supported"))
            cause = kCauseUnsupported;
        // zlib's Z_BUF_ERROR (-5) in an entry's data: its deflate stream ran out of input.
        else if (contains(fError, "runcated") || contains(fError, "remature end") ||
                 contains(fError, "nexpected end") || contains(fError, "decompression failed (-5)"))
            cause = kCauseTruncated;
        else
            cause = kCauseDamaged;
    }
    std::string detail = where;
    if (!fError.empty())
        detail += (detail.empty() ? "" : ": ") + fError;
    return TArchiveFailure(cause, detail);
}

off_t TArchiveReader::SourceSize() {
    if (fSize < 0) {
        off_t size = 0;
        if (fSource->GetSize(&size) == B_OK && size >= fStart)
            fSize = size - fStart;
    }
    return fSize;
}

uint64 TArchiveReader::HeaderOffset() const {
    return fArchive != nullptr ? fBase + uint64(archive_read_header_position(fArchive)) : fBase;
}

la_ssize_t TArchiveReader::ReadCallback(struct archive* a, void* data, const void** buffer) {
    auto* self = static_cast<TArchiveReader*>(data);
    if (self->Stopped()) {
        archive_set_error(a, ECANCELED, "stopped");
        return -1;
    }
    if (self->fDecoder != nullptr) {
        // A stream that fails (cut short, a wrong check) ends there for libarchive, which then tells a
        // cut inside an entry as such; the stream's own failure is told at the archive's end
        // (CheckStreamEnd), by the entry whose data completes the stream and by the listing.
        ssize_t made = self->fDecoder->Read(buffer);
        return made < 0 ? 0 : made;
    }
    // Whole blocks only: a stream may hand out a few bytes at a time, and some of libarchive's readers
    // (xar's table of contents) go wrong on short blocks that are not the end.
    ssize_t got =
        read_fully(self->fSource, self->fStart + self->fPosition, self->fReadBuffer.get(), kReadBufferSize);
    if (got < 0) {
        archive_set_error(a, EIO, "cannot read the archive (status %d)", int(got));
        return -1;
    }
    self->fPosition += got;
    *buffer = self->fReadBuffer.get();
    return got;
}

la_int64_t TArchiveReader::SeekCallback(struct archive*, void* data, la_int64_t offset, int whence) {
    auto* self = static_cast<TArchiveReader*>(data);
    off_t base;
    switch (whence) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = self->fPosition;
        break;
    case SEEK_END:
        base = self->SourceSize();
        if (base < 0)
            return ARCHIVE_FATAL;
        break;
    default:
        return ARCHIVE_FATAL;
    }
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
        return ARCHIVE_FATAL;
    self->fPosition = base + offset;
    return self->fPosition;
}

la_int64_t TArchiveReader::SkipCallback(struct archive*, void* data, la_int64_t request) {
    auto* self = static_cast<TArchiveReader*>(data);
    if (request <= 0)
        return 0;
    off_t size = self->SourceSize();
    if (size >= 0) {
        off_t left = size > self->fPosition ? size - self->fPosition : 0;
        if (request > left)
            request = left;
    }
    self->fPosition += request;
    return request;
}
