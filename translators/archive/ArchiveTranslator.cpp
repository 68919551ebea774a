// The archive translator add-on: the Translation Kit entry points over TArchiveReader.
//
// Two requests, told apart by the output type: 'ArcL' lists the entries into the ioExtension string
// field "Arc/entry" (one value per entry, in archive order), 'ArcE' writes the data of the entry whose
// index the int32 field "Arc/target" gives to the destination.

#include <translators/archive/TArchiveReader.h>
#include <translators/archive/TArchiveSession.h>
#include <translators/common/archive_formats.h>
#include <translators/common/TSessionCache.h>
#include <translators/common/file_identity.h>

#include <plugin/api/archive_protocol.h>

#include <app/Message.h>
#include <translation/TranslatorAddOn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Our type code for "an archive" as an input format.
constexpr uint32 kTypeArchive = 'Arcv';

constexpr float kQuality = 0.8f;
constexpr float kCapability = 0.8f;

status_t list_entries(TArchiveReader& reader, BMessage* ioExtension) {
    // The names are gathered first: their charset is decided from all of them together.
    TNameSet names(reader.Legacy());
    std::vector<bool> folders;
    for (;;) {
        status_t status = reader.NextEntry();
        if (status == B_ENTRY_NOT_FOUND)
            break;
        if (status == B_ILLEGAL_DATA)
            return status;
        // A failed entry still takes its place in the list, so that later indexes stay right.
        names.Add(reader.StoredName(), reader.NameIsMarked());
        folders.push_back(reader.IsFolder());
    }
    std::vector<std::string> utf8 = names.Utf8Names();
    for (size_t i = 0; i < utf8.size(); i++) {
        if (folders[i] && (utf8[i].empty() || utf8[i].back() != '/'))
            utf8[i] += '/';
        status_t status = ioExtension->AddString(kArchiveEntryField, utf8[i].c_str());
        if (status != B_OK)
            return status;
    }
    return B_OK;
}

// The sessions of every archive this image has served lately.
TSessionCache<TArchiveSession>& sessions() {
    static TSessionCache<TArchiveSession> cache;
    return cache;
}

// Tells the caller why a request failed, and returns a status of its own for each cause.
status_t failed(BMessage* ioExtension, status_t status, const std::string& failure) {
    // Only the archive's own failures have a cause to tell; a refused destination or a missing entry is
    // the caller's to explain.
    if (failure.empty() || (status != B_BAD_DATA && status != B_ILLEGAL_DATA))
        return status;
    ioExtension->RemoveName(kArchiveErrorField);
    ioExtension->AddString(kArchiveErrorField, failure.c_str());
    auto is = [&](const char* reason) { return failure.starts_with(reason); };
    if (is(kReasonEncrypted))
        return B_NOT_ALLOWED;
    if (is(kReasonUnsupported))
        return B_UNSUPPORTED;
    if (is(kReasonTruncated))
        return B_ILLEGAL_DATA;
    return B_BAD_DATA;
}

} // namespace

char translatorName[] = "Archive translator";
char translatorInfo[] =
    "Lists and extracts the entries of zip, 7z, rar, tar (any compression), cpio, ISO 9660, "
    "LHA, cab, xar and ar archives and of single compressed files, with libarchive";
int32 translatorVersion = B_TRANSLATION_MAKE_VERSION(1, 0, 0);

// Filled from the format table when the image loads, before the roster looks the symbol up.
translation_format inputFormats[kArchiveFormatCount + 1];

namespace {

[[maybe_unused]] const bool kInputFormatsFilled = [] {
    size_t i = 0;
    for (const ArchiveFormat& format : archive_formats()) {
        translation_format& entry = inputFormats[i++];
        entry = {kTypeArchive, B_TRANSLATOR_NONE, kQuality, kCapability, "", ""};
        snprintf(entry.MIME, sizeof(entry.MIME), "%s", format.mime);
        snprintf(entry.name, sizeof(entry.name), "%s", format.name);
    }
    inputFormats[i] = {};
    return true;
}();

} // namespace

translation_format outputFormats[] = {
    {kArchiveListType, B_TRANSLATOR_NONE, kQuality, kCapability, "application/x-vnd.archive-list",
     "archive entry list"},
    {kArchiveExtractType, B_TRANSLATOR_NONE, kQuality, kCapability, "application/octet-stream",
     "archive entry"},
    {0, 0, 0, 0, "", ""},
};

status_t Identify(BPositionIO* inSource, const translation_format*, BMessage*, translator_info* outInfo,
                  uint32 outType) {
    if (outType != 0 && outType != kArchiveListType && outType != kArchiveExtractType)
        return B_NO_TRANSLATOR;
    if (inSource == nullptr || outInfo == nullptr)
        return B_BAD_VALUE;
    try {
        off_t start = std::max<off_t>(inSource->Position(), 0);
        // A first look at the bytes, so that an ordinary file costs no session and no libarchive.
        if (sniff_archive(inSource, start).kind == SniffKind::kNone)
            return B_NO_TRANSLATOR;
        SniffResult sniffed;
        status_t status = B_WOULD_BLOCK;
        FileIdentity identity;
        // A session opened here serves the request that usually follows at once.
        if (file_identity(inSource, start, &identity))
            status = sessions().Get(identity)->Identify(inSource, &sniffed);
        if (status == B_WOULD_BLOCK) {
            TArchiveReader reader;
            status = reader.Open(inSource);
            sniffed = reader.Sniffed();
        }
        if (status != B_OK)
            return B_NO_TRANSLATOR;
        memset(outInfo, 0, sizeof(*outInfo));
        outInfo->type = kTypeArchive;
        outInfo->group = B_TRANSLATOR_NONE;
        outInfo->quality = kQuality;
        outInfo->capability = kCapability;
        snprintf(outInfo->name, sizeof(outInfo->name), "%s", sniffed.name);
        snprintf(outInfo->MIME, sizeof(outInfo->MIME), "%s", sniffed.mime);
        return B_OK;
    } catch (...) {
        // Nothing may cross the add-on's edge.
        return B_NO_TRANSLATOR;
    }
}

status_t Translate(BPositionIO* inSource, const translator_info*, BMessage* ioExtension, uint32 outType,
                   BPositionIO* outDestination) {
    if (inSource == nullptr || ioExtension == nullptr)
        return B_BAD_VALUE;
    try {
        if (outType == kArchiveListType) {
            // A listing reads the whole archive on a thread of its own; it keeps no session, so it
            // neither waits for an extraction nor moves the reader an extraction reads on from.
            TArchiveReader reader;
            status_t status = reader.Open(inSource);
            if (status == B_OK)
                status = list_entries(reader, ioExtension);
            return status == B_OK ? status : failed(ioExtension, status, reader.FailureText());
        }
        if (outType == kArchiveExtractType) {
            int32 target = 0;
            if (ioExtension->FindInt32(kArchiveTargetField, &target) != B_OK || outDestination == nullptr)
                return B_BAD_VALUE;
            if (target < 0)
                return B_BAD_INDEX;
            std::string failure;
            status_t status;
            FileIdentity identity;
            if (file_identity(inSource, std::max<off_t>(inSource->Position(), 0), &identity)) {
                status = sessions().Get(identity)->Extract(inSource, target, outDestination, &failure);
            } else {
                // A stream that is not a file may not hold the same bytes next time: nothing is kept.
                TArchiveSession once(identity);
                status = once.Extract(inSource, target, outDestination, &failure);
            }
            return status == B_OK ? status : failed(ioExtension, status, failure);
        }
        return B_NO_TRANSLATOR;
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    } catch (...) {
        return B_ERROR;
    }
}

void release_translator_state() {
    sessions().Clear();
}
