#pragma once
/// TZipDirectorySession: what the zip translator keeps of one archive that its own reader of the
/// central directory serves, between requests.

#include <plugin/api/archive_failure.h>
#include <translators/common/TNameSet.h>
#include <translators/common/file_identity.h>

#include <support/DataIO.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

/// Lists a zip straight from its central directory (TZipDirectory), handing each name over as it is
/// read, and tells where a stored entry's bytes lie; libzip is not needed for either. Whether the
/// reader takes the archive is decided once per session (Check), by one pass over the directory that
/// keeps nothing: a zip it does not take is libzip's, for every request.
///
/// Thread-safe: a listing reads on its own; the lock guards the verdict's pass and Locate's table.
class TZipDirectorySession {
public:
    explicit TZipDirectorySession(const FileIdentity& identity);
    TZipDirectorySession(const TZipDirectorySession&) = delete;
    TZipDirectorySession& operator=(const TZipDirectorySession&) = delete;

    const FileIdentity& Identity() const { return fIdentity; }

    /// B_OK when the reader serves the archive; B_UNSUPPORTED when libzip must, or the stream's error.
    status_t Check(BPositionIO* source);

    /// As TZipSession::List, for an archive Check took.
    status_t List(BPositionIO* source, const std::function<bool()>& stopped, TNameSet::TSink* sink,
                  TArchiveFailure* failure);

    /// As TZipSession::Locate, for an archive Check took.
    status_t Locate(BPositionIO* source, int32 target, off_t* start, off_t* length);

    /// Passes over the whole directory so far (checks and Locate's table).
    int32 PassCount() const { return fPasses; }

private:
    enum class TVerdict { kUnknown, kServed, kLibzips };

    const FileIdentity fIdentity;
    std::mutex fLock;
    std::atomic<TVerdict> fVerdict{TVerdict::kUnknown};
    std::atomic<int32> fPasses{0};
    /// Where each record begins in the directory, read at the first Locate; empty before.
    std::vector<uint64> fRecords;
};
