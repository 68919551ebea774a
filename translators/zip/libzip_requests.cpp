// The zip translator's work on libzip: extraction, and every request on a zip whose central directory
// the image's own reader leaves to libzip, with the sessions that keep libzip's archive open between
// requests. A module of its own, which the translator's image loads when a request needs libzip.

#include <translators/common/TSessionCache.h>
#include <translators/common/file_identity.h>
#include <translators/zip/TZipSession.h>
#include <translators/zip/libzip_requests.h>

#include <algorithm>
#include <memory>

namespace {

TSessionCache<TZipSession>& sessions() {
    static TSessionCache<TZipSession> cache;
    return cache;
}

// A session from the cache for a file; for any other stream one that lives for this request only.
std::shared_ptr<TZipSession> session_for(BPositionIO* source) {
    FileIdentity identity;
    if (file_identity(source, std::max<off_t>(source->Position(), 0), &identity))
        return sessions().Get(identity);
    return std::make_shared<TZipSession>(identity);
}

status_t identify(BPositionIO* source, SniffResult*) {
    // The central directory read here serves the request that usually follows at once. A session busy
    // with an extraction is not waited for: a session of its own answers then.
    status_t status = session_for(source)->Open(source, nullptr);
    if (status == B_WOULD_BLOCK)
        status = TZipSession(FileIdentity()).Open(source, nullptr);
    return status;
}

// A zip's names are listed without decrypting anything: the password is for extraction.
status_t list(BPositionIO* source, const char*, const std::function<bool()>& stopped, TNameSet::TSink* sink,
              TArchiveFailure* failure) {
    return session_for(source)->List(source, stopped, sink, failure);
}

status_t extract(BPositionIO* source, int32 target, const char* password, BPositionIO* destination,
                 TArchiveFailure* failure) {
    return session_for(source)->Extract(source, target, destination, failure, password);
}

status_t locate(BPositionIO* source, int32 target, off_t* start, off_t* length) {
    return session_for(source)->Locate(source, target, start, length);
}

void release() {
    sessions().Clear();
}

const TModuleRequests kRequests = {identify, list, extract, locate, release};

} // namespace

extern "C" __attribute__((visibility("default"))) const TModuleRequests* kestrune_libzip_requests() {
    return &kRequests;
}
