#pragma once
/// TSessionCache: the few archive sessions a translator keeps, least recently used out first.

#include <translators/common/file_identity.h>

#include <list>
#include <memory>
#include <mutex>

/// At most Capacity() sessions of type Session (made from a FileIdentity, telling it by Identity()),
/// so that what a translator keeps stays bounded however many archives it serves. A session in use by
/// a request stays alive for that request even when the cache lets go of it meanwhile.
///
/// Thread-safe.
template <class Session> class TSessionCache {
public:
    static constexpr size_t kDefaultCapacity = 4;

    explicit TSessionCache(size_t capacity = kDefaultCapacity) : fCapacity(capacity) {}
    TSessionCache(const TSessionCache&) = delete;
    TSessionCache& operator=(const TSessionCache&) = delete;

    /// The session for identity, made when there is none, now the most recently used. A session of the
    /// same file under another identity (the file changed) is dropped, never reused.
    std::shared_ptr<Session> Get(const FileIdentity& identity) {
        // Sessions that go are destroyed after the lock is released: closing one frees its reader's
        // state, which other callers need not wait for.
        List gone;
        std::shared_ptr<Session> result;
        std::lock_guard<std::mutex> guard(fLock);
        for (auto it = fSessions.begin(); it != fSessions.end();) {
            auto next = std::next(it);
            if ((*it)->Identity() == identity) {
                fSessions.splice(fSessions.begin(), fSessions, it);
                result = fSessions.front();
            } else if ((*it)->Identity().SameFile(identity)) {
                gone.splice(gone.end(), fSessions, it);
            }
            it = next;
        }
        if (result == nullptr) {
            result = std::make_shared<Session>(identity);
            fSessions.push_front(result);
            while (fSessions.size() > fCapacity)
                gone.splice(gone.end(), fSessions, std::prev(fSessions.end()));
        }
        return result;
    }

    /// Drops every session.
    void Clear() {
        List gone;
        std::lock_guard<std::mutex> guard(fLock);
        gone.swap(fSessions);
    }

    size_t Count() const {
        std::lock_guard<std::mutex> guard(fLock);
        return fSessions.size();
    }
    size_t Capacity() const { return fCapacity; }

private:
    using List = std::list<std::shared_ptr<Session>>;

    const size_t fCapacity;
    mutable std::mutex fLock;
    // Most recently used first.
    List fSessions;
};
