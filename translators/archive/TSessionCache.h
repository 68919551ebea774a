#pragma once
/// TSessionCache: the few archive sessions a translator keeps, least recently used out first.

#include <translators/archive/TArchiveSession.h>

#include <list>
#include <memory>
#include <mutex>

/// At most Capacity() sessions, each with one reader and its fixed buffers, so that what the
/// translator keeps stays bounded however many archives it serves. A session in use by a request stays
/// alive for that request even when the cache lets go of it meanwhile.
///
/// Thread-safe.
class TSessionCache {
public:
    static constexpr size_t kDefaultCapacity = 4;

    explicit TSessionCache(size_t capacity = kDefaultCapacity) : fCapacity(capacity) {}
    TSessionCache(const TSessionCache&) = delete;
    TSessionCache& operator=(const TSessionCache&) = delete;

    /// The session for identity, made when there is none, now the most recently used. A session of the
    /// same file under another identity (the file changed) is dropped, never reused.
    std::shared_ptr<TArchiveSession> Get(const FileIdentity& identity);

    /// Drops every session.
    void Clear();

    size_t Count() const;
    size_t Capacity() const { return fCapacity; }

private:
    const size_t fCapacity;
    mutable std::mutex fLock;
    // Most recently used first.
    std::list<std::shared_ptr<TArchiveSession>> fSessions;
};
