#pragma once
/// The stream a translator writes an extracted entry into: a file descriptor that the add-on can stop
/// and that stays within the free space of its file system.
///
/// Writes go in pieces of at most 64 KiB, and before each piece the stop test runs, so that a stop
/// request ends even a long entry within moments. An entry whose size the translator announces
/// (SetSize) beyond the free space minus a reserve is refused before anything is written; one that
/// does not announce it, or lies, is stopped when its bytes pass that mark.

#include <plugin/api/archive_failure.h>

#include <support/DataIO.h>

#include <functional>
#include <limits>
#include <string>

class TEntryOutput : public BPositionIO {
public:
    /// Writes into `fd` (not owned), a new and empty file. `stopped` is asked before each piece; true
    /// ends the write with B_CANCELED. `most` bounds the entry below the free space too (the room the
    /// place gives it).
    TEntryOutput(int fd, std::function<bool()> stopped, off_t most = std::numeric_limits<off_t>::max());

    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override;
    /// Also the translator's word on the entry's size: beyond the free space it fails at once. A size
    /// past what was written is the file's once Finish ran; a smaller one cuts the file at once.
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const override;
    /// Gives the file the size last set when the writes stopped short of it; after a translator that
    /// succeeded.
    status_t Finish();

    /// Whether a stop request ended the write.
    bool Stopped() const { return fStopped; }
    /// Why the output refused to go on ({kCauseNoSpace, "needs 3.0 GiB, 1.2 GiB free"}); unset when it
    /// did not.
    const TArchiveFailure& Refusal() const { return fRefusal; }

    /// The largest size an entry may reach here: the free space minus the reserve kept for others.
    off_t Limit() const { return fLimit; }

private:
    void RefuseForSpace(off_t needed, bool atLeast);

    int fFd;
    std::function<bool()> fShouldStop;
    off_t fPosition = 0;
    /// The size the entry has (set or written to), and the size the file has: growing one file to
    /// the size its translator announces cost a system call and a journal entry per entry, for bytes
    /// the writes bring anyway.
    off_t fSize = 0;
    off_t fFileSize = 0;
    off_t fFree = 0;
    off_t fLimit = 0;
    bool fStopped = false;
    TArchiveFailure fRefusal;
};

/// A byte count as people read it: "512 bytes", "3.4 MiB".
std::string format_size(off_t bytes);
