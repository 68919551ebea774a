#include <translators/zip/TZipDirectorySession.h>

#include <translators/zip/zip_offsets.h>

#include <translators/zip/TZipDirectory.h>
#include <translators/zip/TZipMakerHint.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The directory of the zip that source reads from where it stands.
status_t open_directory(BPositionIO* source, TZipDirectory* directory) {
    const off_t start = std::max<off_t>(source->Position(), 0);
    off_t size = 0;
    if (source->GetSize(&size) != B_OK || size < start)
        return B_UNSUPPORTED;
    return directory->SetTo(source, start, size - start);
}

// Every record read, to its end, without keeping any: whether the reader takes the whole directory.
status_t check_directory(BPositionIO* source) {
    TZipDirectory directory;
    status_t status = open_directory(source, &directory);
    TZipRecord record;
    while (status == B_OK)
        status = directory.Next(&record);
    return status == B_ENTRY_NOT_FOUND ? status_t(B_OK) : status;
}

} // namespace

TZipDirectorySession::TZipDirectorySession(const FileIdentity& identity) : fIdentity(identity) {}

status_t TZipDirectorySession::Check(BPositionIO* source) {
    TVerdict verdict = fVerdict.load();
    if (verdict == TVerdict::kUnknown) {
        // A session busy with Locate's table is not waited for: the pass is made once more, unkept.
        std::unique_lock<std::mutex> guard(fLock, std::try_to_lock);
        verdict = fVerdict.load();
        if (verdict == TVerdict::kUnknown) {
            fPasses++;
            const status_t status = check_directory(source);
            if (status != B_OK && status != B_UNSUPPORTED)
                return status;
            verdict = status == B_OK ? TVerdict::kServed : TVerdict::kLibzips;
            if (guard.owns_lock())
                fVerdict = verdict;
        }
    }
    return verdict == TVerdict::kServed ? status_t(B_OK) : status_t(B_UNSUPPORTED);
}

status_t TZipDirectorySession::List(BPositionIO* source, const std::function<bool()>& stopped,
                                    TNameSet::TSink* sink, TArchiveFailure* failure) {
    TZipDirectory directory;
    status_t status = open_directory(source, &directory);
    TNameSet set(LegacyCharset::kCp437, sink);
    TZipMakerHint hint(&set);
    TZipRecord record;
    for (uint64 i = 0; status == B_OK; i++) {
        if (i % 256 == 0 && stopped && stopped())
            return B_CANCELED;
        status = directory.Next(&record);
        if (status != B_OK)
            break;
        if (!record.marked)
            hint.Count(record.hostSystem);
        if (status_t taken = set.Add(std::string(record.name), record.marked); taken != B_OK)
            return taken;
    }
    if (status == B_ENTRY_NOT_FOUND) {
        hint.Finish();
        return set.Finish();
    }
    // Check read the same directory whole: what differs now was written since.
    if (failure != nullptr)
        *failure =
            status == B_UNSUPPORTED
                ? TArchiveFailure(kCauseArchiveChanged, "the central directory changed while it was read")
                : TArchiveFailure(kCauseDamaged, "the central directory cannot be read");
    if (status_t taken = set.Finish(); taken != B_OK)
        return taken;
    return B_BAD_DATA;
}

status_t TZipDirectorySession::Locate(BPositionIO* source, int32 target, off_t* start, off_t* length) {
    std::lock_guard<std::mutex> guard(fLock);
    TZipDirectory directory;
    if (open_directory(source, &directory) != B_OK)
        return B_UNSUPPORTED;
    if (target < 0 || uint64(target) >= directory.Count())
        return B_BAD_INDEX;
    // Read once for the session: a box set asks for each of its discs.
    if (fRecords.empty()) {
        fPasses++;
        fRecords.reserve(size_t(directory.Count()));
        TZipRecord record;
        status_t status;
        while ((status = directory.Next(&record)) == B_OK)
            fRecords.push_back(directory.RecordOffset());
        if (status != B_ENTRY_NOT_FOUND || fRecords.size() != directory.Count()) {
            fRecords.clear();
            return B_UNSUPPORTED;
        }
    }
    TZipRecord record;
    constexpr uint16 kEncrypted = 1;
    constexpr uint16 kStored = 0;
    if (directory.ReadAt(fRecords[size_t(target)], &record) != B_OK || record.method != kStored ||
        (record.flags & kEncrypted) != 0 || record.compressedSize != record.size ||
        record.size > uint64(std::numeric_limits<int64>::max()))
        return B_UNSUPPORTED;
    // The local header must give the entry the name the directory gives it: a zip whose offsets count
    // from elsewhere (data before it) is extracted rather than read at a wrong place.
    off_t size = 0;
    source->GetSize(&size);
    const off_t archiveStart = std::max<off_t>(source->Position(), 0);
    const off_t archiveSize = std::max<off_t>(size - archiveStart, 0);
    off_t data = 0;
    if (!zip_entry_data_offset(source, archiveStart, archiveSize, record.localHeader, record.name, &data) ||
        record.size > uint64(archiveSize - data))
        return B_UNSUPPORTED;
    *start = off_t(data);
    *length = off_t(record.size);
    return B_OK;
}
