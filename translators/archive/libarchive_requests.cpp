// The archive translator's work on libarchive: identification beyond a first look, listings and
// extraction, with the sessions that keep readers between extract requests. A module of its own, which
// the translator's image loads when a request needs libarchive.

#include <translators/archive/TArchiveReader.h>
#include <translators/archive/TArchiveSession.h>
#include <translators/archive/libarchive_requests.h>
#include <translators/common/TSessionCache.h>
#include <translators/common/file_identity.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// The sessions of every archive this image has served lately.
TSessionCache<TArchiveSession>& sessions() {
    static TSessionCache<TArchiveSession> cache;
    return cache;
}

status_t identify(BPositionIO* source, SniffResult* sniffed) {
    off_t start = std::max<off_t>(source->Position(), 0);
    // A first look at the bytes, so that an ordinary file costs no session and no libarchive.
    if (sniff_archive(source, start).kind == SniffKind::kNone)
        return B_NO_TRANSLATOR;
    status_t status = B_WOULD_BLOCK;
    FileIdentity identity;
    // A session opened here serves the request that usually follows at once.
    if (file_identity(source, start, &identity))
        status = sessions().Get(identity)->Identify(source, sniffed);
    if (status == B_WOULD_BLOCK) {
        TArchiveReader reader;
        status = reader.Open(source);
        *sniffed = reader.Sniffed();
    }
    return status;
}

// A listing reads the whole archive on a thread of its own; it keeps no reader, so it neither waits
// for an extraction nor moves the reader an extraction reads on from. Damage ends it where it is met:
// the entries before it are listed all the same. What it records of a compressed tar on the way (where
// decoding may begin again, where each entry begins) goes to the archive's session.
status_t list(BPositionIO* source, const char* password, const std::function<bool()>& stopped,
              TNameSet::TSink* sink, TArchiveFailure* failure) {
    FileIdentity identity;
    bool kept = file_identity(source, std::max<off_t>(source->Position(), 0), &identity);
    auto index = kept ? std::make_shared<TStreamIndex>() : nullptr;
    TArchiveReader reader;
    reader.SetStopTest(stopped);
    status_t status = reader.Open(source, password, index.get());
    if (status != B_OK) {
        *failure = reader.Failure();
        return reader.Stopped() ? status_t(B_CANCELED) : status;
    }
    // The names go to the asker as they are read; their charset is decided as soon as it is certain.
    TNameSet set(reader.Legacy(), sink);
    // Files whose encryption libarchive cannot undo: when that is all of them, the archive fails once
    // with that cause rather than every entry on its own, so the names wait for a file it can read.
    int32 files = 0;
    int32 undecryptable = 0;
    set.Hold(true);
    // Only a walk without a single failure makes an index: where every entry begins must be certain.
    bool whole = reader.Decodes() && index != nullptr;
    for (;;) {
        status = reader.NextEntry();
        if (status == B_ENTRY_NOT_FOUND) {
            status = B_OK;
            break;
        }
        if (status == B_ILLEGAL_DATA || status == B_CANCELED)
            break;
        whole = whole && status == B_OK;
        if (whole)
            index->AddEntry(reader.HeaderOffset(), reader.StoredName());
        if (!reader.IsFolder()) {
            files++;
            if (reader.CannotDecrypt())
                undecryptable++;
        }
        // A failed entry still takes its place in the list, so that later indexes stay right.
        status_t taken = set.Add(reader.StoredName(), reader.NameIsMarked(), reader.IsFolder());
        if (taken == B_OK && undecryptable < files)
            taken = set.Hold(false);
        if (taken != B_OK || reader.SkipEntryData() == B_CANCELED) {
            status = taken == B_OK ? status_t(B_CANCELED) : taken;
            break;
        }
    }
    // A walk that a stop ended (in a read, as a failure) has nothing to tell.
    if (status == B_CANCELED || (status != B_OK && reader.Stopped()))
        return B_CANCELED;
    if (files > 0 && undecryptable == files) {
        *failure = reader.EncryptionFailure();
        return B_BAD_DATA;
    }
    // The walk's end checked the stream's end: its last check values held.
    if (status == B_OK && whole && !index->Failed())
        sessions().Get(identity)->SetIndex(std::move(index));
    if (status_t taken = set.Hold(false); taken != B_OK)
        return taken;
    if (status_t taken = set.Finish(); taken != B_OK)
        return taken;
    if (status != B_OK)
        *failure =
            reader.Failure(set.Count() == 0 ? std::string() : "after entry " + std::to_string(set.Count()));
    return status;
}

status_t extract(BPositionIO* source, int32 target, const char* password, BPositionIO* destination,
                 TArchiveFailure* failure) {
    FileIdentity identity;
    if (file_identity(source, std::max<off_t>(source->Position(), 0), &identity))
        return sessions().Get(identity)->Extract(source, target, destination, failure, password);
    // A stream that is not a file may not hold the same bytes next time: nothing is kept, neither the
    // reader nor the entries it reads past.
    TArchiveSession once(identity, 0);
    return once.Extract(source, target, destination, failure, password);
}

void release() {
    sessions().Clear();
}

const TModuleRequests kRequests = {identify, list, extract, nullptr, release};

} // namespace

extern "C" __attribute__((visibility("default"))) const TModuleRequests* kestrune_libarchive_requests() {
    return &kRequests;
}
