#pragma once
/// TZipSession: one zip archive opened through libzip, kept between requests, whose entries are found
/// through the central directory.

#include <plugin/api/archive_failure.h>
#include <translators/common/TNameSet.h>
#include <translators/common/file_identity.h>

#include <support/DataIO.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct zip;

/// Reads the central directory once, then reaches any entry directly through its local header: no
/// entry costs more for coming late. libzip reads through the stream of the request being served,
/// which is bound for that request only; every stream handed in must read the file the identity
/// names. A stream that is not a file gets a session of its own that lives for one request.
///
/// Thread-safe: a lock serialises the requests on one session.
class TZipSession {
public:
    explicit TZipSession(const FileIdentity& identity);
    ~TZipSession();
    TZipSession(const TZipSession&) = delete;
    TZipSession& operator=(const TZipSession&) = delete;

    const FileIdentity& Identity() const { return fIdentity; }

    /// Most entries a zip may list, as for the libarchive translator.
    static constexpr int64 kMaxEntries = 1 << 20;

    /// Opens the archive when it is not open. B_NO_TRANSLATOR when libzip does not take it as a zip;
    /// B_WOULD_BLOCK, without waiting, while another request runs on the session.
    status_t Open(BPositionIO* source, TArchiveFailure* failure);

    /// Hands the entries' names to `sink` in UTF-8, in central-directory order, as they become final;
    /// folders end in "/". Names without the UTF-8 flag are decided together (TNameSet, CP437 the
    /// legacy charset, the entries' host system a hint). On failure the entries read before it have
    /// been handed over. stopped is asked every few hundred entries; true ends the listing with
    /// B_CANCELED.
    status_t List(BPositionIO* source, const std::function<bool()>& stopped, TNameSet::TSink* sink,
                  TArchiveFailure* failure);

    /// Writes entry target's data to destination; libzip checks its size and CRC at the end.
    /// An encrypted entry is decrypted with password (traditional PKWARE or WinZip AES); without one
    /// it fails as needing one.
    status_t Extract(BPositionIO* source, int32 target, BPositionIO* destination, TArchiveFailure* failure,
                     const char* password = nullptr);

    /// Where entry target's bytes lie, from where the archive starts in source, when the entry is
    /// stored and not encrypted: B_OK and *start, *length; B_UNSUPPORTED for an entry kept otherwise.
    status_t Locate(BPositionIO* source, int32 target, off_t* start, off_t* length);

    /// Times the central directory was read.
    int32 OpenCount() const { return fOpens; }

    struct Source;

private:
    status_t OpenLocked(BPositionIO* source, TArchiveFailure* failure);
    void Close();

    std::mutex fLock;
    const FileIdentity fIdentity;
    std::unique_ptr<Source> fSource;
    struct zip* fArchive = nullptr;
    int32 fOpens = 0;
    /// The entries' local header offsets, read at the first Locate; empty before.
    std::vector<uint64> fLocalHeaders;
};
