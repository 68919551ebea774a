#include <translators/zip/TZipSession.h>

#include <translators/common/TNameSet.h>
#include <translators/common/failure_causes.h>
#include <translators/common/stream_io.h>
#include <translators/zip/TZipMakerHint.h>
#include <translators/zip/zip_offsets.h>

#include <plugin/api/archive_protocol.h>

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// What libzip reads through: the stream bound for the current request, from where the archive starts.
struct TZipSession::Source {
    BPositionIO* stream = nullptr;
    off_t start = 0;
    off_t size = 0;
    off_t position = 0;
    zip_error_t error;
    // libzip reads a large central directory one small header and one name at a time: such reads
    // are served from one larger read ahead, kept for the current request only.
    std::vector<char> ahead;
    off_t aheadStart = 0;
    size_t aheadLength = 0;
};

namespace {

constexpr size_t kBufferSize = 64 * 1024;

// Small enough that reaching one entry directly still reads little more than the entry itself.
constexpr size_t kAheadSize = 4 * 1024;
constexpr size_t kSmallRead = 1024;

// A read of `wanted` bytes at the source's position through its read-ahead.
ssize_t read_ahead(TZipSession::Source* source, void* buffer, size_t wanted) {
    const off_t position = source->position;
    if (wanted == 0)
        return 0;
    if (position < source->aheadStart ||
        position + off_t(wanted) > source->aheadStart + off_t(source->aheadLength)) {
        source->ahead.resize(kAheadSize);
        const size_t length = size_t(std::min<off_t>(off_t(kAheadSize), source->size - position));
        const ssize_t got =
            read_fully(source->stream, source->start + position, source->ahead.data(), length);
        source->aheadLength = 0;
        if (got < 0)
            return got;
        source->aheadStart = position;
        source->aheadLength = size_t(got);
    }
    const size_t offset = size_t(position - source->aheadStart);
    const size_t count = std::min(wanted, source->aheadLength - offset);
    std::memcpy(buffer, source->ahead.data() + offset, count);
    return ssize_t(count);
}

zip_int64_t source_callback(void* data, void* buffer, zip_uint64_t length, zip_source_cmd_t command) {
    auto* source = static_cast<TZipSession::Source*>(data);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->position = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        if (source->stream == nullptr) {
            zip_error_set(&source->error, ZIP_ER_READ, EIO);
            return -1;
        }
        off_t left = std::max<off_t>(source->size - source->position, 0);
        size_t wanted = size_t(std::min<zip_uint64_t>(length, zip_uint64_t(left)));
        ssize_t got;
        if (wanted < kSmallRead) {
            got = read_ahead(source, buffer, wanted);
        } else {
            got = read_fully(source->stream, source->start + source->position, buffer, wanted);
        }
        if (got < 0) {
            zip_error_set(&source->error, ZIP_ER_READ, EIO);
            return -1;
        }
        source->position += got;
        return got;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(buffer);
        if (length < sizeof(*st)) {
            zip_error_set(&source->error, ZIP_ER_INVAL, 0);
            return -1;
        }
        zip_stat_init(st);
        st->size = zip_uint64_t(source->size);
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, buffer, length);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SEEK: {
        zip_int64_t to = zip_source_seek_compute_offset(
            zip_uint64_t(source->position), zip_uint64_t(source->size), buffer, length, &source->error);
        if (to < 0)
            return -1;
        source->position = off_t(to);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return zip_int64_t(source->position);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// libzip's error as one of the protocol's causes, with libzip's own words. A system error beneath it
// (a descriptor or memory run out) says more than libzip's code for the step.
TArchiveFailure zip_failure(zip_error_t* error) {
    TArchiveCause cause = kCauseUnknown;
    if (zip_error_system_type(error) == ZIP_ET_SYS)
        cause = cause_of_error(TErrorSource::kSystem, zip_error_code_system(error));
    if (cause == kCauseUnknown)
        cause = cause_of_error(TErrorSource::kLibzip, zip_error_code_zip(error));
    return TArchiveFailure(cause == kCauseUnknown ? kCauseDamaged : cause, zip_error_strerror(error));
}

// The data of an entry decrypted with a password that fails its checks was decrypted with the wrong
// one: the traditional encryption tells only one wrong password in 256 by its header.
TArchiveFailure decrypted_failure(zip_error_t* error) {
    TArchiveFailure failure = zip_failure(error);
    if (failure.cause == kCauseDamaged)
        failure.cause = kCauseWrongPassword;
    return failure;
}

// WinZip AES of the second kind (AE-2) leaves the CRC 0 and relies on its own authentication code;
// libzip before 1.8 still checks the CRC and fails every such entry. Seen as AES with a CRC of 0.
bool holds_second_kind_aes(zip_t* archive) {
    const zip_int64_t count =
        std::min<zip_int64_t>(zip_get_num_entries(archive, 0), TZipSession::kMaxEntries);
    for (zip_int64_t i = 0; i < count; i++) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0 ||
            (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) == 0)
            continue;
        const bool aes = stat.encryption_method == ZIP_EM_AES_128 ||
                         stat.encryption_method == ZIP_EM_AES_192 || stat.encryption_method == ZIP_EM_AES_256;
        if (aes && (stat.valid & ZIP_STAT_CRC) != 0 && stat.crc == 0 && stat.size > 0)
            return true;
    }
    return false;
}

// Binds the session's source to the request's stream for the request's length only.
class Binding {
public:
    Binding(TZipSession::Source* source, BPositionIO* stream) : fSource(source) {
        if (fSource != nullptr) {
            fSource->stream = stream;
            fSource->aheadLength = 0;
        }
    }
    ~Binding() {
        if (fSource != nullptr) {
            fSource->stream = nullptr;
            fSource->aheadLength = 0;
        }
    }
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

private:
    TZipSession::Source* fSource;
};

} // namespace

TZipSession::TZipSession(const FileIdentity& identity) : fIdentity(identity) {}

TZipSession::~TZipSession() {
    Close();
}

void TZipSession::Close() {
    if (fArchive != nullptr)
        zip_discard(fArchive);
    fArchive = nullptr;
    if (fSource != nullptr)
        zip_error_fini(&fSource->error);
    fSource.reset();
    fLocalHeaders.clear();
}

status_t TZipSession::OpenLocked(BPositionIO* stream, TArchiveFailure* failure) {
    if (fArchive != nullptr) {
        fSource->stream = stream;
        return B_OK;
    }
    off_t start = std::max<off_t>(stream->Position(), 0);
    off_t size = 0;
    if (stream->GetSize(&size) != B_OK || size < start)
        return B_NO_TRANSLATOR;
    auto source = std::make_unique<Source>();
    source->stream = stream;
    source->start = start;
    source->size = size - start;
    zip_error_init(&source->error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* zs = zip_source_function_create(source_callback, source.get(), &error);
    if (zs == nullptr) {
        zip_error_fini(&error);
        zip_error_fini(&source->error);
        return B_NO_MEMORY;
    }
    fOpens++;
    zip_t* archive = zip_open_from_source(zs, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        zip_source_free(zs);
        int code = zip_error_code_zip(&error);
        status_t status = code == ZIP_ER_NOZIP ? status_t(B_NO_TRANSLATOR) : status_t(B_BAD_DATA);
        if (failure != nullptr && code != ZIP_ER_NOZIP)
            *failure = zip_failure(&error);
        zip_error_fini(&error);
        zip_error_fini(&source->error);
        return status;
    }
    zip_error_fini(&error);
    if (holds_second_kind_aes(archive)) {
        zip_discard(archive);
        zip_error_fini(&source->error);
        return B_NO_TRANSLATOR;
    }
    if (zip_get_num_entries(archive, 0) > kMaxEntries) {
        if (failure != nullptr)
            *failure = TArchiveFailure(kCauseDamaged, "the archive has too many entries");
        zip_discard(archive);
        zip_error_fini(&source->error);
        return B_BAD_DATA;
    }
    fSource = std::move(source);
    fArchive = archive;
    return B_OK;
}

status_t TZipSession::Open(BPositionIO* stream, TArchiveFailure* failure) {
    std::unique_lock<std::mutex> guard(fLock, std::try_to_lock);
    if (!guard.owns_lock())
        return B_WOULD_BLOCK;
    status_t status = OpenLocked(stream, failure);
    Binding binding(fSource.get(), stream);
    return status;
}

status_t TZipSession::List(BPositionIO* stream, const std::function<bool()>& stopped, TNameSet::TSink* sink,
                           TArchiveFailure* failure) {
    std::lock_guard<std::mutex> guard(fLock);
    status_t status = OpenLocked(stream, failure);
    Binding binding(fSource.get(), stream);
    if (status != B_OK)
        return status;
    TNameSet set(LegacyCharset::kCp437, sink);
    TZipMakerHint hint(&set);
    zip_int64_t count = zip_get_num_entries(fArchive, 0);
    for (zip_int64_t i = 0; i < count; i++) {
        if (i % 256 == 0 && stopped && stopped())
            return B_CANCELED;
        const char* raw = zip_get_name(fArchive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (raw == nullptr) {
            if (failure != nullptr)
                *failure = zip_failure(zip_get_error(fArchive));
            if (status_t taken = set.Finish(); taken != B_OK)
                return taken;
            return B_BAD_DATA;
        }
        // libzip tells the UTF-8 flag only by what it makes of a name: read strictly, an unflagged
        // name is converted from CP437, so it differs from the raw bytes whenever it holds a high byte.
        // A name of 7-bit bytes reads the same either way.
        const char* strict = zip_get_name(fArchive, zip_uint64_t(i), ZIP_FL_ENC_STRICT);
        const bool marked = strict != nullptr && strcmp(raw, strict) == 0;
        zip_uint8_t host = 0;
        zip_uint32_t attributes = 0;
        if (!marked &&
            zip_file_get_external_attributes(fArchive, zip_uint64_t(i), 0, &host, &attributes) == 0)
            hint.Count(host);
        if (status_t taken = set.Add(raw, marked); taken != B_OK)
            return taken;
    }
    hint.Finish();
    return set.Finish();
}

status_t TZipSession::Extract(BPositionIO* stream, int32 target, BPositionIO* destination,
                              TArchiveFailure* failure, const char* password) {
    if (destination == nullptr || target < 0)
        return B_BAD_VALUE;
    std::lock_guard<std::mutex> guard(fLock);
    status_t status = OpenLocked(stream, failure);
    Binding binding(fSource.get(), stream);
    if (status != B_OK)
        return status;
    if (target >= zip_get_num_entries(fArchive, 0))
        return B_BAD_INDEX;
    // The central directory gives the size before any data is read: a destination that cannot hold
    // it refuses now, not after filling its disk.
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(fArchive, zip_uint64_t(target), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0 &&
        stat.size <= zip_uint64_t(INT64_MAX)) {
        status = announce_size(destination, off_t(stat.size));
        if (status != B_OK)
            return status;
    }
    const bool decrypting = password != nullptr && *password != '\0' &&
                            (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 &&
                            stat.encryption_method != ZIP_EM_NONE;
    zip_file_t* file = decrypting ? zip_fopen_index_encrypted(fArchive, zip_uint64_t(target), 0, password)
                                  : zip_fopen_index(fArchive, zip_uint64_t(target), 0);
    if (file == nullptr) {
        zip_error_t* error = zip_get_error(fArchive);
        if (failure != nullptr)
            *failure = zip_failure(error);
        zip_error_clear(fArchive);
        end_at_position(destination);
        return B_BAD_DATA;
    }
    auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    status = B_OK;
    for (;;) {
        zip_int64_t got = zip_fread(file, buffer.get(), kBufferSize);
        if (got == 0)
            break;
        if (got < 0) {
            zip_error_t* error = zip_file_get_error(file);
            if (failure != nullptr)
                *failure = decrypting ? decrypted_failure(error) : zip_failure(error);
            status = B_BAD_DATA;
            break;
        }
        status = write_fully(destination, buffer.get(), size_t(got));
        if (status != B_OK)
            break;
    }
    zip_fclose(file);
    if (status != B_OK)
        end_at_position(destination);
    return status;
}

status_t TZipSession::Locate(BPositionIO* stream, int32 target, off_t* start, off_t* length) {
    std::lock_guard<std::mutex> guard(fLock);
    status_t status = OpenLocked(stream, nullptr);
    Binding binding(fSource.get(), stream);
    if (status != B_OK)
        return status;
    if (target < 0 || target >= zip_get_num_entries(fArchive, 0))
        return B_BAD_INDEX;
    // libzip has read and checked the central directory; the bytes are the entry only when they are
    // kept as they are.
    zip_stat_t stat;
    zip_stat_init(&stat);
    const zip_uint64_t needed =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    if (zip_stat_index(fArchive, zip_uint64_t(target), 0, &stat) != 0 || (stat.valid & needed) != needed ||
        stat.comp_method != ZIP_CM_STORE || stat.encryption_method != ZIP_EM_NONE ||
        stat.comp_size != stat.size || stat.size > zip_uint64_t(INT64_MAX))
        return B_UNSUPPORTED;
    // Read once for the session: a box set asks for each of its discs.
    if (fLocalHeaders.empty() &&
        (!zip_local_header_offsets(stream, fSource->start, fSource->size, &fLocalHeaders) ||
         fLocalHeaders.size() != size_t(zip_get_num_entries(fArchive, 0)))) {
        fLocalHeaders.clear();
        return B_UNSUPPORTED;
    }
    // The local header must name the entry too: a zip whose offsets count from elsewhere (data before
    // it) is extracted rather than read at a wrong place.
    const char* name = zip_get_name(fArchive, zip_uint64_t(target), ZIP_FL_ENC_RAW);
    off_t offset = 0;
    if (name == nullptr ||
        !zip_entry_data_offset(stream, fSource->start, fSource->size, fLocalHeaders[size_t(target)], name,
                               &offset) ||
        off_t(stat.size) > fSource->size - offset)
        return B_UNSUPPORTED;
    *start = offset;
    *length = off_t(stat.size);
    return B_OK;
}
