/*
 * Looks sessions up in a list whose order is their recency: a hit moves to the front, and what
 * overflows leaves from the back, all under one lock.
 */
#include <translators/archive/TSessionCache.h>

std::shared_ptr<TArchiveSession> TSessionCache::Get(const FileIdentity& identity) {
    // Sessions that go are destroyed after the lock is released: closing a reader frees libarchive's
    // state, which other callers need not wait for.
    std::list<std::shared_ptr<TArchiveSession>> gone;
    std::shared_ptr<TArchiveSession> result;
    {
        std::lock_guard<std::mutex> guard(fLock);
        for (auto it = fSessions.begin(); it != fSessions.end();) {
            // Taken before the splices below, which move the node out of its place: going on from
            // it afterwards would restart at the second session or walk into gone.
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
            result = std::make_shared<TArchiveSession>(identity);
            fSessions.push_front(result);
            // With a capacity of 0 this evicts the session just made too; the caller's result
            // still holds it.
            while (fSessions.size() > fCapacity)
                gone.splice(gone.end(), fSessions, std::prev(fSessions.end()));
        }
    }
    return result;
}

void TSessionCache::Clear() {
    std::list<std::shared_ptr<TArchiveSession>> gone;
    {
        std::lock_guard<std::mutex> guard(fLock);
        gone.swap(fSessions);
    }
}

size_t TSessionCache::Count() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fSessions.size();
}
