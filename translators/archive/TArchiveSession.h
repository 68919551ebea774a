#pragma once
/// TArchiveSession: one archive kept open between extract requests, so that playing its entries one
/// after another reads it once instead of once per entry.

#include <translators/archive/TArchiveReader.h>
#include <translators/common/TKeptEntries.h>
#include <translators/common/file_identity.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

/// Holds a reader positioned after the last entry it handed out. A later entry is reached by reading
/// on (the skipped entries' data is read through and dropped, never decompressed from the start
/// again); an earlier one, or the same one again, reopens the archive, since libarchive cannot seek
/// back. Any failure drops the reader, so the next request starts clean.
///
/// Where skipping costs decompressing (a compressed tar, a solid 7z), the entries read past are kept
/// (TKeptEntries, within its budget) instead of dropped, so that a request that goes back to one of
/// them costs no new pass: a player that sorts what tar stored in folder order then reads the archive
/// about once. The kept entries go with the session.
///
/// A tar.gz or tar.bz2 whose listing recorded a TStreamIndex (SetIndex) is reached anywhere without a
/// new pass: an earlier entry that is not kept, or one so far ahead that the entries between could not
/// all be kept, is read by decoding from the index's nearest point before it.
///
/// Thread-safe: a lock serialises the requests on one session, so that no two ever interleave on its
/// reader. The reader reads through the stream of the request being served and keeps none between
/// requests; every stream handed in must read the file the session's identity names.
class TArchiveSession {
public:
    explicit TArchiveSession(const FileIdentity& identity, off_t keepBudget = TKeptEntries::kDefaultBudget)
        : fIdentity(identity), fKept(keepBudget) {}
    TArchiveSession(const TArchiveSession&) = delete;
    TArchiveSession& operator=(const TArchiveSession&) = delete;

    const FileIdentity& Identity() const { return fIdentity; }

    /// Writes entry target's data to destination. A hard link without data of its own gives the data
    /// of the entry it names. On failure *failure says why (see TArchiveReader::Failure), or stays
    /// empty when there is nothing to tell (no such entry). The answer is the one a fresh walk from the
    /// start gives: a failure after reading on is tried again from the start.
    /// password, when not null, decrypts encrypted entries; a reader opened with another is opened
    /// again. The session holds it for the request only.
    status_t Extract(BPositionIO* source, int32 target, BPositionIO* destination, TArchiveFailure* failure,
                     const char* password = nullptr);

    /// What sniffing found, opening the archive when no reader is kept (the reader opened then serves
    /// the next request). B_WOULD_BLOCK while another request runs on the session, so that a caller
    /// never waits for an extraction just to identify a file; a status of TArchiveReader::Open when
    /// the source is not an archive we read.
    status_t Identify(BPositionIO* source, SniffResult* sniffed);

    /// Times the archive was opened from its start; a measure of how well requests read on.
    int32 OpenCount() const { return fOpens; }

    /// Gives the session the index a walk of the whole archive recorded, for the requests from now on.
    /// Any thread, at any time.
    void SetIndex(std::shared_ptr<const TStreamIndex> index);

    /// Times a request began reading at a point of the index instead of reading on or from the start.
    int32 JumpCount() const { return fJumps; }

private:
    /// Puts the reader on entry target as its current entry; the status NextEntry gave it, or
    /// B_BAD_INDEX past the end. Any failure leaves no reader.
    /// keep: whether the entries read past are kept.
    status_t Seek(BPositionIO* source, int32 target, TArchiveFailure* failure, bool keep);
    /// Keeps the current entry, the one before fNext, when it is worth keeping and fits. False when
    /// reading its data failed: the reader is then dropped, since reading a damaged entry through may
    /// lead libarchive elsewhere than skipping it does.
    bool KeepCurrent();
    status_t ExtractLocked(BPositionIO* source, int32 target, BPositionIO* destination,
                           TArchiveFailure* failure, bool keep);
    /// Writes entry target from the kept copy, or from the reader's current entry.
    status_t CopyKept(int32 target, BPositionIO* destination);
    status_t CopyCurrent(BPositionIO* destination, TArchiveFailure* failure);
    status_t Reopen(BPositionIO* source, TArchiveFailure* failure);
    std::shared_ptr<const TStreamIndex> Index();
    /// Whether reaching target through the index costs less than reading on to it: the entries between
    /// would not all fit among the kept ones, or are more than a few index points away.
    bool JumpPays(const TStreamIndex& index, int32 target, bool keep) const;
    /// Opens a reader that gives target at its next entry, from the index; false without an index
    /// that knows target.
    bool JumpTo(BPositionIO* source, int32 target);
    /// The index of the last entry before limit whose stored path is path, or -1.
    int32 FindStored(BPositionIO* source, const std::string& path, int32 limit, TArchiveFailure* failure);
    void Drop(TArchiveFailure* failure);

    std::mutex fLock;
    const FileIdentity fIdentity;
    std::unique_ptr<TArchiveReader> fReader;
    // The password of the request being served, wiped when it ends.
    std::string fPassword;
    // The index NextEntry gives next.
    int32 fNext = 0;
    int32 fOpens = 0;
    TKeptEntries fKept;
    // The entries handed out from the reader: a walk that passes them again keeps none of them, since
    // a player seldom asks for one twice, and keeping them would push out entries not played yet.
    std::vector<bool> fServed;
    std::mutex fIndexLock;
    std::shared_ptr<const TStreamIndex> fIndex;
    int32 fJumps = 0;
    // The entry the reader was opened at through the index, until it has been checked.
    int32 fJumpedTo = -1;
    // The last failure was the destination's: trying again from the start cannot mend it.
    bool fDestinationFailed = false;
};
