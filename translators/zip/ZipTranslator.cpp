// The zip translator add-on: the Translation Kit entry points for zip files.
//
// It serves zip files only, and reports a higher 'ArcE' capability for them than the libarchive
// translator does, so that the add-on chooses it for zips: it reaches each entry through the central
// directory instead of reading the archive in sequence.
//
// The image lists zips and finds stored entries with its own reader of the central directory
// (TZipDirectory), which hands each name over as it is read and keeps nothing per entry. libzip, with
// the cryptography it needs, is in libkestrune_libzip.so, loaded the first time a request needs it: an
// extraction, or any request on a zip the reader leaves to libzip, which then gets the answers it got
// before the reader came.

#include <translators/common/TSessionCache.h>
#include <translators/common/TTranslatorModule.h>
#include <translators/common/archive_requests.h>
#include <translators/common/file_identity.h>
#include <translators/zip/TZipDirectorySession.h>
#include <translators/zip/libzip_requests.h>

#include <translation/TranslatorAddOn.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const ArchiveFormat& zip_format() {
    static const ArchiveFormat* format = find_archive_format("application/zip");
    return *format;
}

TTranslatorModule gLibzip(kLibzipModuleName, kLibzipRequestsSymbol);

// The module's requests, loaded when first needed and kept; null when they cannot be had now, with why
// in *failure.
const TModuleRequests* libzip(TArchiveFailure* failure = nullptr) {
    return gLibzip.Requests(failure);
}

TSessionCache<TZipDirectorySession>& sessions() {
    static TSessionCache<TZipDirectorySession> cache;
    return cache;
}

// A session from the cache for a file; for any other stream one that lives for this request only.
std::shared_ptr<TZipDirectorySession> session_for(BPositionIO* source) {
    FileIdentity identity;
    if (file_identity(source, std::max<off_t>(source->Position(), 0), &identity))
        return sessions().Get(identity);
    return std::make_shared<TZipDirectorySession>(identity);
}

status_t identify(BPositionIO* source, SniffResult* sniffed) {
    *sniffed = sniff_archive(source, std::max<off_t>(source->Position(), 0));
    if (sniffed->format != &zip_format())
        return B_NO_TRANSLATOR;
    const status_t status = session_for(source)->Check(source);
    if (status != B_UNSUPPORTED)
        return status == B_OK ? status : status_t(B_NO_TRANSLATOR);
    const TModuleRequests* requests = libzip();
    return requests != nullptr ? requests->identify(source, sniffed) : status_t(B_NO_TRANSLATOR);
}

status_t list(BPositionIO* source, const char* password, const std::function<bool()>& stopped,
              TNameSet::TSink* sink, TArchiveFailure* failure) {
    std::shared_ptr<TZipDirectorySession> session = session_for(source);
    const status_t status = session->Check(source);
    if (status == B_OK)
        return session->List(source, stopped, sink, failure);
    if (status != B_UNSUPPORTED)
        return B_NO_TRANSLATOR;
    const TModuleRequests* requests = libzip(failure);
    return requests != nullptr ? requests->list(source, password, stopped, sink, failure)
                               : status_t(B_BAD_DATA);
}

status_t extract(BPositionIO* source, int32 target, const char* password, BPositionIO* destination,
                 TArchiveFailure* failure) {
    // Loaded now, with the destination already open: a process at its descriptor limit is told so.
    const TModuleRequests* requests = libzip(failure);
    return requests != nullptr ? requests->extract(source, target, password, destination, failure)
                               : status_t(B_BAD_DATA);
}

status_t locate(BPositionIO* source, int32 target, off_t* start, off_t* length) {
    std::shared_ptr<TZipDirectorySession> session = session_for(source);
    const status_t status = session->Check(source);
    if (status == B_OK)
        return session->Locate(source, target, start, length);
    const TModuleRequests* requests = status == B_UNSUPPORTED ? libzip() : nullptr;
    return requests != nullptr ? requests->locate(source, target, start, length) : status_t(B_UNSUPPORTED);
}

// What the sessions keep goes with them; a module never loaded keeps nothing and is not loaded for it.
struct TKeptSessions {
    void Clear() {
        sessions().Clear();
        gLibzip.ReleaseIfLoaded();
    }
} gSessions;

// Above the libarchive translator's 0.8, so that zips come here.
constexpr ArchiveRequests kRequests = {'Zip ', 0.9f, 0.9f, identify, list, extract, locate};

} // namespace

char translatorName[] = "Zip translator";
char translatorInfo[] =
    "Lists and extracts the entries of zip archives straight from their central directory; "
    "extracts with libzip";
int32 translatorVersion = B_TRANSLATION_MAKE_VERSION(1, 0, 0);

// Filled when the image loads, before the roster looks the symbols up.
translation_format inputFormats[2];

KESTRUNE_ARCHIVE_TRANSLATOR_ENTRY_POINTS(kRequests, std::span<const ArchiveFormat>(&zip_format(), 1),
                                         gSessions)
