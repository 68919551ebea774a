#include <translators/common/archive_requests.h>

#include <plugin/api/archive_protocol.h>
#include <translators/common/TGatheredNames.h>
#include <translators/common/TVolumeStream.h>
#include <translators/common/failure_causes.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Only the archive's own failures have a cause to tell; a refused destination or a missing entry is
// the caller's to explain and keeps its status.
status_t report_failure(BMessage* ioExtension, status_t status, const TArchiveFailure& failure) {
    if (!failure.IsSet() || (status != B_BAD_DATA && status != B_ILLEGAL_DATA))
        return status;
    write_failure(ioExtension, kArchiveErrorField, kArchiveCauseField, failure);
    return status_of_cause(failure.cause);
}

// A set that ends too soon after its data ran out is the missing volume's fault (libarchive tells a 7z
// whose headers lie past the end by no words at all); after a volume cut short, whatever the library
// made of the bytes that came out of place is that volume's.
void blame_volume(const TVolumeStream* set, status_t status, TArchiveFailure* failure) {
    if (set == nullptr || status == B_OK)
        return;
    const bool wordless = !failure->IsSet() || (failure->cause == kCauseDamaged && failure->detail.empty());
    // A truncated archive is told so also where the library found out from a size it read (a 7z's
    // headers said to lie past the end), without reading there.
    const TArchiveFailure blamed = set->VolumeFailure(wordless || failure->cause == kCauseTruncated);
    if (blamed.IsSet() && (wordless || failure->cause == kCauseTruncated ||
                           (failure->cause == kCauseDamaged && blamed.cause == kCauseShortVolume)))
        *failure = blamed;
}

// A listing's names written to the destination as they become final, one record per write.
class TStreamedNames : public TNameSet::TSink {
public:
    explicit TStreamedNames(BPositionIO* destination) : fDestination(destination) {}

    status_t TakeVerdict(const std::string& described) override {
        return Write(kListedNamesRecord, described);
    }
    status_t TakeName(const std::string& utf8) override { return Write(kListedEntryRecord, utf8); }

private:
    status_t Write(char kind, const std::string& text) {
        fRecord.assign(1, kind);
        fRecord += text;
        const ssize_t written = fDestination->Write(fRecord.data(), fRecord.size());
        if (written == ssize_t(fRecord.size()))
            return B_OK;
        return written < 0 ? status_t(written) : B_IO_ERROR;
    }

    BPositionIO* fDestination;
    std::string fRecord;
};

const char* password_of(const BMessage* ioExtension) {
    const char* password = nullptr;
    if (ioExtension->FindString(kArchivePasswordField, &password) != B_OK)
        return nullptr;
    return password;
}

} // namespace

void fill_archive_formats(const ArchiveRequests& requests, std::span<const ArchiveFormat> formats,
                          translation_format* inputs, translation_format* outputs) {
    size_t i = 0;
    for (const ArchiveFormat& format : formats) {
        translation_format& row = inputs[i++];
        row = {requests.type, B_TRANSLATOR_NONE, requests.quality, requests.capability, "", ""};
        snprintf(row.MIME, sizeof(row.MIME), "%s", format.mime);
        snprintf(row.name, sizeof(row.name), "%s", format.name);
    }
    inputs[i] = {};
    outputs[0] = {kArchiveListType,
                  B_TRANSLATOR_NONE,
                  requests.quality,
                  requests.capability,
                  "application/x-vnd.archive-list",
                  "archive entry list"};
    outputs[1] = {kArchiveExtractType, B_TRANSLATOR_NONE,          requests.quality,
                  requests.capability, "application/octet-stream", "archive entry"};
    outputs[2] = {};
}

status_t identify_archive(const ArchiveRequests& requests, BPositionIO* source, BMessage* ioExtension,
                          translator_info* outInfo, uint32 outType) {
    if (outType != 0 && outType != kArchiveListType && outType != kArchiveExtractType)
        return B_NO_TRANSLATOR;
    if (source == nullptr || outInfo == nullptr)
        return B_BAD_VALUE;
    try {
        std::unique_ptr<TVolumeStream> set = TVolumeStream::ForRequest(source, ioExtension);
        if (set != nullptr)
            source = set.get();
        SniffResult sniffed;
        if (requests.identify(source, &sniffed) != B_OK)
            return B_NO_TRANSLATOR;
        memset(outInfo, 0, sizeof(*outInfo));
        outInfo->type = requests.type;
        outInfo->group = B_TRANSLATOR_NONE;
        outInfo->quality = requests.quality;
        outInfo->capability = requests.capability;
        snprintf(outInfo->name, sizeof(outInfo->name), "%s", sniffed.name);
        snprintf(outInfo->MIME, sizeof(outInfo->MIME), "%s", sniffed.mime);
        return B_OK;
    } catch (...) {
        // Nothing may cross the add-on's edge.
        return B_NO_TRANSLATOR;
    }
}

status_t translate_archive(const ArchiveRequests& requests, BPositionIO* source, BMessage* ioExtension,
                           uint32 outType, BPositionIO* destination) {
    if (source == nullptr || ioExtension == nullptr)
        return B_BAD_VALUE;
    try {
        std::unique_ptr<TVolumeStream> set = TVolumeStream::ForRequest(source, ioExtension);
        if (set != nullptr)
            source = set.get();
        const char* password = password_of(ioExtension);
        TArchiveFailure failure;
        if (outType == kArchiveListType) {
            // The destination takes no data but streamed records; a write of nothing is the listing's
            // stop point.
            auto stopped = [destination] {
                return destination != nullptr && destination->Write("", 0) == B_CANCELED;
            };
            bool streamed = false;
            if (ioExtension->FindBool(kArchiveStreamField, &streamed) != B_OK || destination == nullptr)
                streamed = false;
            TStreamedNames toDestination(destination);
            TGatheredNames gathered;
            TNameSet::TSink* sink = streamed ? static_cast<TNameSet::TSink*>(&toDestination) : &gathered;
            status_t status = requests.list(source, password, stopped, sink, &failure);
            if (status == B_CANCELED)
                return status;
            blame_volume(set.get(), status, &failure);
            if (!gathered.verdict.empty()) {
                ioExtension->RemoveName(kArchiveNamesField);
                status_t added = ioExtension->AddString(kArchiveNamesField, gathered.verdict.c_str());
                if (added != B_OK)
                    return added;
            }
            // The entries read before a failure are the ones a user can still get.
            for (const std::string& name : gathered.names) {
                status_t added = ioExtension->AddString(kArchiveEntryField, name.c_str());
                if (added != B_OK)
                    return added;
            }
            return status == B_OK ? status : report_failure(ioExtension, status, failure);
        }
        if (outType == kArchiveExtractType) {
            int32 target = 0;
            if (ioExtension->FindInt32(kArchiveTargetField, &target) != B_OK || destination == nullptr)
                return B_BAD_VALUE;
            if (target < 0)
                return B_BAD_INDEX;
            bool locate = false;
            if (ioExtension->FindBool(kArchiveLocateField, &locate) == B_OK && locate) {
                off_t start = 0;
                off_t length = 0;
                // Only where the bytes are is asked: a set of volumes has no one place for them.
                if (requests.locate == nullptr || set != nullptr ||
                    requests.locate(source, target, &start, &length) != B_OK)
                    return B_OK;
                status_t added = ioExtension->AddInt64(kArchiveDataStartField, start);
                if (added == B_OK)
                    added = ioExtension->AddInt64(kArchiveDataLengthField, length);
                return added;
            }
            status_t status = requests.extract(source, target, password, destination, &failure);
            blame_volume(set.get(), status, &failure);
            return status == B_OK ? status : report_failure(ioExtension, status, failure);
        }
        return B_NO_TRANSLATOR;
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    } catch (...) {
        return B_ERROR;
    }
}
