// The zip translator add-on: the Translation Kit entry points over TZipSession.
//
// It serves zip files only, and reports a higher 'ArcE' capability for them than the libarchive
// translator does, so that the add-on chooses it for zips: it reaches each entry through the central
// directory instead of reading the archive in sequence.

#include <translators/common/TSessionCache.h>
#include <translators/common/archive_requests.h>
#include <translators/common/file_identity.h>
#include <translators/zip/TZipSession.h>

#include <translation/TranslatorAddOn.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const ArchiveFormat& zip_format() {
    static const ArchiveFormat* format = find_archive_format("application/zip");
    return *format;
}

TSessionCache<TZipSession>& sessions() {
    static TSessionCache<TZipSession> cache;
    return cache;
}

// A session from the cache for a file; for any other stream one that lives for this request only.
std::shared_ptr<TZipSession> session_for(BPositionIO* source) {
    FileIdentity identity;
    if (file_identity(source, std::max<off_t>(source->Position(), 0), &identity))
        return sessions().Get(identity);
    return std::make_shared<TZipSession>(identity);
}

status_t identify(BPositionIO* source, SniffResult* sniffed) {
    *sniffed = sniff_archive(source, std::max<off_t>(source->Position(), 0));
    if (sniffed->format != &zip_format())
        return B_NO_TRANSLATOR;
    // The central directory read here serves the request that usually follows at once. A session busy
    // with an extraction is not waited for: a session of its own answers then.
    status_t status = session_for(source)->Open(source, nullptr);
    if (status == B_WOULD_BLOCK)
        status = TZipSession(FileIdentity()).Open(source, nullptr);
    return status;
}

// A zip's names are listed without decrypting anything: the password is for extraction.
status_t list(BPositionIO* source, const char*, const std::function<bool()>& stopped, TNameSet::TSink* sink,
              TArchiveFailure* failure) {
    return session_for(source)->List(source, stopped, sink, failure);
}

status_t extract(BPositionIO* source, int32 target, const char* password, BPositionIO* destination,
                 TArchiveFailure* failure) {
    return session_for(source)->Extract(source, target, destination, failure, password);
}

status_t locate(BPositionIO* source, int32 target, off_t* start, off_t* length) {
    return session_for(source)->Locate(source, target, start, length);
}

// Above the libarchive translator's 0.8, so that zips come here.
constexpr ArchiveRequests kRequests = {'Zip ', 0.9f, 0.9f, identify, list, extract, locate};

} // namespace

char translatorName[] = "Zip translator";
char translatorInfo[] =
    "Lists and extracts the entries of zip archives straight from their central directory, "
    "with libzip";
int32 translatorVersion = B_TRANSLATION_MAKE_VERSION(1, 0, 0);

// Filled when the image loads, before the roster looks the symbols up.
translation_format inputFormats[2];

KESTRUNE_ARCHIVE_TRANSLATOR_ENTRY_POINTS(kRequests, std::span<const ArchiveFormat>(&zip_format(), 1),
                                         sessions())
