// A translator image that serves every zip request through libzip alone, as the zip translator did
// before it read central directories itself: what the zip translator's answers are compared with.

#include <translators/common/TTranslatorModule.h>
#include <translators/common/archive_requests.h>
#include <translators/zip/libzip_requests.h>

#include <translation/TranslatorAddOn.h>

#include <algorithm>
#include <functional>

namespace {

// The module is built on the first call and kept in a function static, so every request below goes
// through the same module object.
const TModuleRequests* libzip() {
    static TTranslatorModule module(kLibzipModuleName, kLibzipRequestsSymbol);
    return module.Requests();
}

const ArchiveFormat& zip_format() {
    static const ArchiveFormat* format = find_archive_format("application/zip");
    return *format;
}

// Sniffs from the source's current position, with a negative one raised to 0, and leaves the
// result in *sniffed for libzip's own identify to work on.
status_t identify(BPositionIO* source, SniffResult* sniffed) {
    *sniffed = sniff_archive(source, std::max<off_t>(source->Position(), 0));
    // Formats are compared by address, so this relies on the sniffer handing out the same object
    // that find_archive_format returned.
    if (sniffed->format != &zip_format())
        return B_NO_TRANSLATOR;
    return libzip()->identify(source, sniffed);
}

status_t list(BPositionIO* source, const char* password, const std::function<bool()>& stopped,
              TNameSet::TSink* sink, TArchiveFailure* failure) {
    return libzip()->list(source, password, stopped, sink, failure);
}

status_t extract(BPositionIO* source, int32 target, const char* password, BPositionIO* destination,
                 TArchiveFailure* failure) {
    return libzip()->extract(source, target, password, destination, failure);
}

status_t locate(BPositionIO* source, int32 target, off_t* start, off_t* length) {
    return libzip()->locate(source, target, start, length);
}

// This image holds no sessions itself: clearing passes straight on to the libzip module's release.
struct TKeptSessions {
    void Clear() { libzip()->release(); }
} gSessions;

constexpr ArchiveRequests kRequests = {'Zip ', 0.9f, 0.9f, identify, list, extract, locate};

} // namespace

char translatorName[] = "Zip translator on libzip alone";
char translatorInfo[] = "Every zip request through libzip";
int32 translatorVersion = B_TRANSLATION_MAKE_VERSION(1, 0, 0);

translation_format inputFormats[2];

// The span covers the single object behind zip_format(), whose reference stays valid because it is
// looked up once and kept by pointer.
KESTRUNE_ARCHIVE_TRANSLATOR_ENTRY_POINTS(kRequests, std::span<const ArchiveFormat>(&zip_format(), 1),
                                         gSessions)
