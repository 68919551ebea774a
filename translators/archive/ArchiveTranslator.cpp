// The archive translator add-on: the Translation Kit entry points of every format libarchive reads.
//
// Two requests, told apart by the output type: 'ArcL' lists the entries into the ioExtension string
// field "Arc/entry" (one value per entry, in archive order), 'ArcE' writes the data of the entry whose
// index the int32 field "Arc/target" gives to the destination.
//
// The image itself holds no libarchive: the roster loads every translator to ask it about each file,
// and libarchive with what it needs (libxml2, ICU, nettle, ...) takes longer to load than a small
// listing takes. The work is in libkestrune_libarchive.so, loaded the first time a request needs it.

#include <translators/archive/libarchive_requests.h>
#include <translators/common/TTranslatorModule.h>
#include <translators/common/archive_requests.h>

#include <translation/TranslatorAddOn.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

TTranslatorModule gLibarchive(kLibarchiveModuleName, kLibarchiveRequestsSymbol);

// The module's requests, loaded when first needed and kept; null when they cannot be had now, with why
// in *failure.
const TModuleRequests* libarchive(TArchiveFailure* failure = nullptr) {
    return gLibarchive.Requests(failure);
}

status_t identify(BPositionIO* source, SniffResult* sniffed) {
    const off_t start = std::max<off_t>(source->Position(), 0);
    // A first look at the bytes, so that an ordinary file costs no libarchive.
    const SniffResult first = sniff_archive(source, start);
    if (first.kind == SniffKind::kNone)
        return B_NO_TRANSLATOR;
    // libarchive's zip reader takes every file that begins with one of zip's magics, so its answer
    // for a zip is known without it; the zip translator usually serves those anyway.
    if (first.format == find_archive_format("application/zip")) {
        *sniffed = first;
        return B_OK;
    }
    const TModuleRequests* requests = libarchive();
    return requests != nullptr ? requests->identify(source, sniffed) : status_t(B_NO_TRANSLATOR);
}

status_t list(BPositionIO* source, const char* password, const std::function<bool()>& stopped,
              TNameSet::TSink* sink, TArchiveFailure* failure) {
    const TModuleRequests* requests = libarchive(failure);
    return requests != nullptr ? requests->list(source, password, stopped, sink, failure)
                               : status_t(B_BAD_DATA);
}

status_t extract(BPositionIO* source, int32 target, const char* password, BPositionIO* destination,
                 TArchiveFailure* failure) {
    const TModuleRequests* requests = libarchive(failure);
    return requests != nullptr ? requests->extract(source, target, password, destination, failure)
                               : status_t(B_BAD_DATA);
}

// What the sessions keep goes with them; a module never loaded keeps nothing and is not loaded for it.
struct TKeptSessions {
    void Clear() { gLibarchive.ReleaseIfLoaded(); }
} gSessions;

// Our type code for "an archive" as an input format.
constexpr ArchiveRequests kRequests = {'Arcv', 0.8f, 0.8f, identify, list, extract, nullptr};

} // namespace

char translatorName[] = "Archive translator";
char translatorInfo[] =
    "Lists and extracts the entries of zip, 7z, rar, tar (any compression), cpio, ISO 9660, "
    "LHA, cab, xar and ar archives and of single compressed files, with libarchive";
int32 translatorVersion = B_TRANSLATION_MAKE_VERSION(1, 0, 0);

// Filled from the format table when the image loads, before the roster looks the symbols up.
translation_format inputFormats[kArchiveFormatCount + 1];

KESTRUNE_ARCHIVE_TRANSLATOR_ENTRY_POINTS(kRequests, archive_formats(), gSessions)
