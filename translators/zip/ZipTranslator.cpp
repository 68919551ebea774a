// The zip translator add-on: the Translation Kit entry points over TZipSession.
//
// It serves zip files only, and reports a higher 'ArcE' capability for them than the libarchive
// translator does, so that the add-on chooses it for zips: it reaches each entry through the central
// directory instead of reading the archive in sequence.

#include <translators/common/TSessionCache.h>
#include <translators/common/archive_sniff.h>
#include <translators/common/file_identity.h>
#include <translators/zip/TZipSession.h>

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

constexpr uint32 kTypeZip = 'Zip ';

constexpr float kQuality = 0.9f;
// Above the libarchive translator's 0.8, so that zips come here.
constexpr float kCapability = 0.9f;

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

status_t failed(BMessage* ioExtension, status_t status, const std::string& failure) {
    if (!failure.empty()) {
        ioExtension->RemoveName(kArchiveErrorField);
        ioExtension->AddString(kArchiveErrorField, failure.c_str());
    }
    return status;
}

} // namespace

char translatorName[] = "Zip translator";
char translatorInfo[] =
    "Lists and extracts the entries of zip archives straight from their central directory, "
    "with libzip";
int32 translatorVersion = B_TRANSLATION_MAKE_VERSION(1, 0, 0);

translation_format inputFormats[2];

namespace {

[[maybe_unused]] const bool kInputFormatsFilled = [] {
    inputFormats[0] = {kTypeZip, B_TRANSLATOR_NONE, kQuality, kCapability, "", ""};
    snprintf(inputFormats[0].MIME, sizeof(inputFormats[0].MIME), "%s", zip_format().mime);
    snprintf(inputFormats[0].name, sizeof(inputFormats[0].name), "%s", zip_format().name);
    inputFormats[1] = {};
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
        if (sniff_archive(inSource, start).format != &zip_format())
            return B_NO_TRANSLATOR;
        // The central directory read here serves the request that usually follows at once.
        if (session_for(inSource)->Open(inSource, nullptr) != B_OK)
            return B_NO_TRANSLATOR;
        memset(outInfo, 0, sizeof(*outInfo));
        outInfo->type = kTypeZip;
        outInfo->group = B_TRANSLATOR_NONE;
        outInfo->quality = kQuality;
        outInfo->capability = kCapability;
        snprintf(outInfo->name, sizeof(outInfo->name), "%s", zip_format().name);
        snprintf(outInfo->MIME, sizeof(outInfo->MIME), "%s", zip_format().mime);
        return B_OK;
    } catch (...) {
        return B_NO_TRANSLATOR;
    }
}

status_t Translate(BPositionIO* inSource, const translator_info*, BMessage* ioExtension, uint32 outType,
                   BPositionIO* outDestination) {
    if (inSource == nullptr || ioExtension == nullptr)
        return B_BAD_VALUE;
    try {
        std::string failure;
        if (outType == kArchiveListType) {
            std::vector<std::string> names;
            status_t status = session_for(inSource)->List(inSource, &names, &failure);
            if (status != B_OK)
                return failed(ioExtension, status, failure);
            for (const std::string& name : names) {
                status = ioExtension->AddString(kArchiveEntryField, name.c_str());
                if (status != B_OK)
                    return status;
            }
            return B_OK;
        }
        if (outType == kArchiveExtractType) {
            int32 target = 0;
            if (ioExtension->FindInt32(kArchiveTargetField, &target) != B_OK || outDestination == nullptr)
                return B_BAD_VALUE;
            if (target < 0)
                return B_BAD_INDEX;
            status_t status = session_for(inSource)->Extract(inSource, target, outDestination, &failure);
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
