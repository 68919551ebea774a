#include <translators/archive/TArchiveSession.h>

#include <plugin/api/archive_protocol.h>

namespace {

// A hard link names an earlier entry, which may be a link itself; tar never chains them, so a longer
// chain is damage.
constexpr int kMaxLinkDepth = 8;

// Binds the reader to the request's stream for the request's length only.
class Binding {
public:
    Binding(std::unique_ptr<TArchiveReader>& reader, BPositionIO* source) : fReader(reader) {
        if (fReader != nullptr)
            fReader->Rebind(source);
    }
    ~Binding() {
        if (fReader != nullptr)
            fReader->Rebind(nullptr);
    }
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

private:
    std::unique_ptr<TArchiveReader>& fReader;
};

} // namespace

void TArchiveSession::Drop(std::string* failure) {
    if (failure != nullptr && fReader != nullptr)
        *failure = fReader->FailureText();
    fReader.reset();
    fNext = 0;
}

status_t TArchiveSession::Reopen(BPositionIO* source, std::string* failure) {
    auto reader = std::make_unique<TArchiveReader>();
    fOpens++;
    status_t status = reader->Open(source);
    if (status != B_OK) {
        if (failure != nullptr)
            *failure = reader->FailureText();
        fReader.reset();
        return status;
    }
    fReader = std::move(reader);
    fNext = 0;
    return B_OK;
}

status_t TArchiveSession::Seek(BPositionIO* source, int32 target, std::string* failure) {
    if (fReader == nullptr || !fReader->IsOpen() || target < fNext ||
        (fNext > 0 && !fReader->ReadsOnLikeAWalk())) {
        status_t status = Reopen(source, failure);
        if (status != B_OK)
            return status;
    }
    for (;;) {
        status_t status = fReader->NextEntry();
        if (status == B_ENTRY_NOT_FOUND) {
            Drop(nullptr);
            return B_BAD_INDEX;
        }
        if (status == B_ILLEGAL_DATA) {
            Drop(failure);
            return status;
        }
        if (fNext++ == target) {
            if (status != B_OK)
                Drop(failure);
            return status;
        }
    }
}

int32 TArchiveSession::FindStored(BPositionIO* source, const std::string& path, int32 limit,
                                  std::string* failure) {
    status_t status = Reopen(source, failure);
    if (status != B_OK)
        return -1;
    int32 found = -1;
    while (fNext < limit) {
        status = fReader->NextEntry();
        if (status == B_ENTRY_NOT_FOUND || status == B_ILLEGAL_DATA)
            break;
        // The most recent entry of that path counts, as when tar itself extracts.
        if (fReader->StoredPath() == path)
            found = fNext;
        fNext++;
    }
    return found;
}

status_t TArchiveSession::Extract(BPositionIO* source, int32 target, BPositionIO* destination,
                                  std::string* failure) {
    if (source == nullptr || destination == nullptr || target < 0)
        return B_BAD_VALUE;
    std::lock_guard<std::mutex> guard(fLock);
    Binding binding(fReader, source);
    bool readingOn =
        fReader != nullptr && fReader->IsOpen() && fReader->ReadsOnLikeAWalk() && target >= fNext;
    off_t start = destination->Position();
    status_t status = ExtractLocked(source, target, destination, failure);
    // In a damaged archive libarchive may find the next entry elsewhere after reading an entry's data
    // through than after skipping it, as a fresh walk (and the listing) does. An entry must not fail
    // or pass by what was asked before it, so a failure after reading on is tried once more from the
    // start, into a destination rewound to where it was.
    if (status != B_OK && readingOn && status != B_NO_MEMORY && destination->Seek(start, SEEK_SET) == start &&
        destination->SetSize(start) == B_OK) {
        if (failure != nullptr)
            failure->clear();
        Drop(nullptr);
        status = ExtractLocked(source, target, destination, failure);
    }
    return status;
}

status_t TArchiveSession::ExtractLocked(BPositionIO* source, int32 target, BPositionIO* destination,
                                        std::string* failure) {
    status_t status = Seek(source, target, failure);
    // Readers that Reopen makes read source from their Open on; the binding unbinds whichever is left.
    for (int depth = 0; status == B_OK && fReader->IsDatalessHardlink(); depth++) {
        std::string path = fReader->HardlinkTarget();
        int32 linked = depth < kMaxLinkDepth ? FindStored(source, path, target, failure) : -1;
        if (linked < 0) {
            if (failure != nullptr && failure->empty())
                *failure = std::string(kReasonDamaged) + ": the hard link names no earlier entry";
            Drop(nullptr);
            return B_BAD_DATA;
        }
        target = linked;
        status = Seek(source, target, failure);
    }
    if (status != B_OK)
        return status;
    status = fReader->CopyEntryTo(destination);
    // A destination that refuses a write is the caller's failure; there is nothing of ours to tell.
    if (status != B_OK)
        Drop(status == B_BAD_DATA || status == B_ILLEGAL_DATA ? failure : nullptr);
    return status;
}

status_t TArchiveSession::Identify(BPositionIO* source, SniffResult* sniffed) {
    std::unique_lock<std::mutex> guard(fLock, std::try_to_lock);
    if (!guard.owns_lock())
        return B_WOULD_BLOCK;
    Binding binding(fReader, source);
    if (fReader == nullptr || !fReader->IsOpen()) {
        status_t status = Reopen(source, nullptr);
        if (status != B_OK)
            return status;
    }
    *sniffed = fReader->Sniffed();
    return B_OK;
}
