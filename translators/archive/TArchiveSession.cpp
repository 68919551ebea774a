#include <translators/archive/TArchiveSession.h>

#include <translators/common/stream_io.h>

#include <plugin/api/archive_protocol.h>

#include <algorithm>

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

// Holds the request's password in the session for the request's length only.
class PasswordScope {
public:
    PasswordScope(std::string& kept, const char* password) : fKept(kept) {
        fKept = password != nullptr ? password : "";
    }
    ~PasswordScope() {
        std::fill(fKept.begin(), fKept.end(), '\0');
        fKept.clear();
    }
    PasswordScope(const PasswordScope&) = delete;
    PasswordScope& operator=(const PasswordScope&) = delete;

private:
    std::string& fKept;
};

} // namespace

void TArchiveSession::Drop(TArchiveFailure* failure) {
    if (failure != nullptr && fReader != nullptr)
        *failure = fReader->Failure();
    fReader.reset();
    fNext = 0;
    fJumpedTo = -1;
}

status_t TArchiveSession::Reopen(BPositionIO* source, TArchiveFailure* failure) {
    auto reader = std::make_unique<TArchiveReader>();
    fOpens++;
    status_t status = reader->Open(source, fPassword.c_str());
    if (status != B_OK) {
        if (failure != nullptr)
            *failure = reader->Failure();
        fReader.reset();
        return status;
    }
    fReader = std::move(reader);
    fNext = 0;
    fJumpedTo = -1;
    return B_OK;
}

void TArchiveSession::SetIndex(std::shared_ptr<const TStreamIndex> index) {
    std::lock_guard<std::mutex> guard(fIndexLock);
    fIndex = std::move(index);
}

std::shared_ptr<const TStreamIndex> TArchiveSession::Index() {
    std::lock_guard<std::mutex> guard(fIndexLock);
    return fIndex;
}

bool TArchiveSession::JumpPays(const TStreamIndex& index, int32 target, bool keep) const {
    uint64 here = 0;
    uint64 there = 0;
    if (!index.EntryOffset(fNext, &here) || !index.EntryOffset(target, &there))
        return false;
    uint64 between = there - here;
    // Reading on costs the bytes between; a jump half a spacing on average. What reading on keeps is
    // worth it only while every entry it passes can stay.
    if (between <= 2 * index.Spacing())
        return false;
    return !keep || between > uint64(fKept.Room());
}

bool TArchiveSession::JumpTo(BPositionIO* source, int32 target) {
    std::shared_ptr<const TStreamIndex> index = Index();
    uint64 offset = 0;
    if (index == nullptr || !index->EntryOffset(target, &offset))
        return false;
    auto reader = std::make_unique<TArchiveReader>();
    if (reader->OpenAt(source, std::move(index), offset) != B_OK)
        return false;
    fReader = std::move(reader);
    fNext = target;
    fJumpedTo = target;
    fJumps++;
    return true;
}

status_t TArchiveSession::Seek(BPositionIO* source, int32 target, TArchiveFailure* failure, bool keep) {
    bool readsOn = fReader != nullptr && fReader->IsOpen() && target >= fNext &&
                   fReader->Password() == fPassword && (fNext == 0 || fReader->ReadsOnLikeAWalk());
    std::shared_ptr<const TStreamIndex> index = Index();
    bool jumped = false;
    if (index != nullptr && (!readsOn || JumpPays(*index, target, keep)))
        jumped = JumpTo(source, target);
    if (!jumped && !readsOn) {
        status_t status = Reopen(source, failure);
        if (status != B_OK)
            return status;
    }
    // Reading data through finds what skipping finds only where ReadsOnLikeAWalk says so.
    keep = keep && fReader->ReadsOnLikeAWalk() && fReader->SkippingDecompresses();
    for (;;) {
        status_t status = fReader->NextEntry();
        if (fJumpedTo >= 0) {
            // An index that leads elsewhere than the walk that recorded it is no index for this file.
            bool found = status == B_OK && index->EntryMatches(fJumpedTo, fReader->StoredName());
            fJumpedTo = -1;
            if (!found) {
                SetIndex(nullptr);
                Drop(nullptr);
                return Seek(source, target, failure, keep);
            }
        }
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
        // The answer must be a walk's that skips: after a damaged entry, walk again without keeping.
        if (status == B_OK && keep && !KeepCurrent())
            return Seek(source, target, failure, false);
    }
}

bool TArchiveSession::KeepCurrent() {
    int32 index = fNext - 1;
    int64 size = fReader->KnownSize();
    if (size < 0 || fKept.Has(index) || (size_t(index) < fServed.size() && fServed[size_t(index)]))
        return true;
    bool keepingFailed = false;
    status_t status = fKept.Keep(
        index, size, [&](BDataIO* out) { return fReader->CopyEntryTo(out); }, &keepingFailed);
    if (status == B_OK || status == B_NO_MEMORY || keepingFailed)
        return true;
    Drop(nullptr);
    return false;
}

status_t TArchiveSession::CopyKept(int32 target, BPositionIO* destination) {
    status_t status = announce_size(destination, fKept.SizeOf(target));
    if (status == B_OK)
        status = fKept.CopyTo(target, destination);
    if (status != B_OK) {
        fDestinationFailed = true;
        end_at_position(destination);
    }
    return status;
}

status_t TArchiveSession::CopyCurrent(BPositionIO* destination, TArchiveFailure* failure) {
    int64 size = fReader->KnownSize();
    status_t status = size >= 0 ? announce_size(destination, size) : B_OK;
    if (status != B_OK) {
        // Refused before anything was read: the reader stays where it is for the next request.
        fDestinationFailed = true;
        return status;
    }
    int32 index = fNext - 1;
    status = fReader->CopyEntryTo(destination);
    if (status == B_OK) {
        if (fServed.size() <= size_t(index))
            fServed.resize(size_t(index) + 1);
        fServed[size_t(index)] = true;
    } else {
        end_at_position(destination);
        // A destination that refuses a write is the caller's failure; there is nothing of ours to tell.
        bool ours = status == B_BAD_DATA || status == B_ILLEGAL_DATA;
        fDestinationFailed = !ours;
        Drop(ours ? failure : nullptr);
    }
    return status;
}

int32 TArchiveSession::FindStored(BPositionIO* source, const std::string& path, int32 limit,
                                  TArchiveFailure* failure) {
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
                                  TArchiveFailure* failure, const char* password) {
    if (source == nullptr || destination == nullptr || target < 0)
        return B_BAD_VALUE;
    std::lock_guard<std::mutex> guard(fLock);
    Binding binding(fReader, source);
    PasswordScope scope(fPassword, password);
    fDestinationFailed = false;
    off_t start = destination->Position();
    if (fKept.Has(target)) {
        status_t status = CopyKept(target, destination);
        // A kept copy that cannot be read is gone; the archive answers instead.
        if (status != B_IO_ERROR || destination->Seek(start, SEEK_SET) != start ||
            destination->SetSize(start) != B_OK)
            return status;
        fDestinationFailed = false;
    }
    bool readingOn =
        fReader != nullptr && fReader->IsOpen() && fReader->ReadsOnLikeAWalk() && target >= fNext;
    status_t status = ExtractLocked(source, target, destination, failure, true);
    // In a damaged archive libarchive may find the next entry elsewhere after reading an entry's data
    // through than after skipping it, as a fresh walk (and the listing) does. An entry must not fail
    // or pass by what was asked before it, so a failure after reading on is tried once more from the
    // start, skipping, into a destination rewound to where it was.
    if (status != B_OK && readingOn && status != B_NO_MEMORY && !fDestinationFailed &&
        destination->Seek(start, SEEK_SET) == start && destination->SetSize(start) == B_OK) {
        if (failure != nullptr)
            *failure = TArchiveFailure();
        Drop(nullptr);
        status = ExtractLocked(source, target, destination, failure, false);
    }
    return status;
}

status_t TArchiveSession::ExtractLocked(BPositionIO* source, int32 target, BPositionIO* destination,
                                        TArchiveFailure* failure, bool keep) {
    status_t status = Seek(source, target, failure, keep);
    // Readers that Reopen makes read source from their Open on; the binding unbinds whichever is left.
    for (int depth = 0; status == B_OK && fReader->IsDatalessHardlink(); depth++) {
        std::string path = fReader->HardlinkTarget();
        int32 linked = depth < kMaxLinkDepth ? FindStored(source, path, target, failure) : -1;
        if (linked < 0) {
            if (failure != nullptr && !failure->IsSet())
                *failure = TArchiveFailure(kCauseDamaged, "the hard link names no earlier entry");
            Drop(nullptr);
            return B_BAD_DATA;
        }
        target = linked;
        if (fKept.Has(target))
            return CopyKept(target, destination);
        status = Seek(source, target, failure, false);
    }
    if (status != B_OK)
        return status;
    return CopyCurrent(destination, failure);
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
