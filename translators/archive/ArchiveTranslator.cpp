// The archive translator add-on: the Translation Kit entry points over TArchiveReader.
//
// Two requests, told apart by the output type: 'ArcL' lists the entries into the ioExtension string
// field "Arc/entry" (one value per entry, in archive order), 'ArcE' writes the data of the entry whose
// index the int32 field "Arc/target" gives to the destination.

#include <translators/archive/TArchiveReader.h>
#include <translators/archive/archive_formats.h>

#include <plugin/api/archive_protocol.h>

#include <app/Message.h>
#include <translation/TranslatorAddOn.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Our type code for "an archive" as an input format.
constexpr uint32 kTypeArchive = 'Arcv';

constexpr float kQuality = 0.8f;
constexpr float kCapability = 0.8f;

status_t list_entries(TArchiveReader& reader, BMessage* ioExtension) {
    for (;;) {
        status_t status = reader.NextEntry();
        if (status == B_ENTRY_NOT_FOUND)
            return B_OK;
        if (status == B_ILLEGAL_DATA)
            return status;
        // A failed entry still takes its place in the list, so that later indexes stay right.
        status = ioExtension->AddString(kArchiveEntryField, reader.EntryName().c_str());
        if (status != B_OK)
            return status;
    }
}

status_t extract_entry(TArchiveReader& reader, int32 target, BPositionIO* destination) {
    for (int32 index = 0;; index++) {
        status_t status = reader.NextEntry();
        if (status == B_ENTRY_NOT_FOUND)
            return B_BAD_INDEX;
        if (status == B_ILLEGAL_DATA)
            return status;
        if (index == target)
            return status == B_OK ? reader.CopyEntryTo(destination) : status;
    }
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
        TArchiveReader reader;
        if (reader.Open(inSource) != B_OK)
            return B_NO_TRANSLATOR;
        const SniffResult& sniffed = reader.Sniffed();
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
            TArchiveReader reader;
            status_t status = reader.Open(inSource);
            if (status != B_OK)
                return status;
            return list_entries(reader, ioExtension);
        }
        if (outType == kArchiveExtractType) {
            int32 target = 0;
            if (ioExtension->FindInt32(kArchiveTargetField, &target) != B_OK || outDestination == nullptr)
                return B_BAD_VALUE;
            if (target < 0)
                return B_BAD_INDEX;
            TArchiveReader reader;
            status_t status = reader.Open(inSource);
            if (status != B_OK)
                return status;
            return extract_entry(reader, target, outDestination);
        }
        return B_NO_TRANSLATOR;
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    } catch (...) {
        return B_ERROR;
    }
}
