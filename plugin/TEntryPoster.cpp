#include <plugin/TEntryPoster.h>

#include <plugin/TEntryPath.h>
#include <plugin/THarboArchive.h>
#include <plugin/api/InputPlugin.h>
#include <plugin/api/archive_protocol.h>

#include <app/Message.h>
#include <kernel/OS.h>

#include <cstring>

namespace {

/// Entries per burst: the host's looper, woken by a burst's first message, finds the rest queued,
/// rather than being woken (and waking the host) once per entry.
constexpr int32 kBurst = 128;
/// Entries posted and not yet admitted beyond which a listing waits for the host: a few bursts.
constexpr int32 kBacklog = 2048;
/// How often a waiting listing looks at the pending count, and how long it waits for a host that
/// admits nothing.
constexpr bigtime_t kBacklogPoll = 100;
constexpr bigtime_t kBacklogPatience = 20000;

} // namespace

TEntryPoster::TEntryPoster(THarboArchive* owner, const std::string& archivePath)
    : fOwner(owner), fArchivePath(archivePath), fMessage(new BMessage(kMsgAddEntry)) {}

TEntryPoster::~TEntryPoster() {
    delete fMessage;
}

status_t TEntryPoster::Take(char kind, std::string_view text) {
    if (kind == kListedNamesRecord)
        return SetCharset(text);
    if (kind != kListedEntryRecord)
        return B_BAD_DATA;
    return Queue(text);
}

status_t TEntryPoster::SetCharset(std::string_view verdict) {
    if (fCharsetAt >= 0 && Flush() != B_OK)
        return B_CANCELED;
    fCharset.assign(verdict);
    fCharsetAt = fInBurst;
    return B_OK;
}

status_t TEntryPoster::Queue(std::string_view name) {
    if (fOwner->signals.Closing())
        return B_CANCELED;
    // A name ends at its first NUL, as a message's string does.
    fBurst.append(name.substr(0, name.find('\0')));
    fBurst.push_back('\0');
    fInBurst++;
    return fInBurst < kBurst ? status_t(B_OK) : Flush();
}

status_t TEntryPoster::Flush() {
    KeepBacklogSmall();
    const char* name = fBurst.data();
    for (int32 k = 0; k < fInBurst; k++) {
        if (fOwner->signals.Closing())
            return B_CANCELED;
        Post(name, k == fCharsetAt);
        name += strlen(name) + 1;
    }
    fBurst.clear();
    fInBurst = 0;
    fCharsetAt = -1;
    return B_OK;
}

void TEntryPoster::Post(const char* name, bool withCharset) {
    const std::string path = TEntryPath::Make(fOwner->workFolder, fArchivePath, fPosted, name);
    // An inner archive stays pinned in the work folder until the entries counted here are out.
    fOwner->EntryToCome(fArchivePath, fPosted, name);
    // Raised before the post, so that the count is up when the host reacts to the message. A path that
    // IsOur declines outright (an entry named "..") takes no count, or the count would never come
    // down again.
    if (fOwner->StaysInWorkFolder(path))
        fOwner->signals.AddPending();
    if (withCharset)
        fMessage->AddString(kNameCharsetField, fCharset.c_str());
    // The virtual entry path keeps only the file name; the whole in-archive path travels beside it.
    if (fMessage->ReplaceString(kEntryPathField, name) != B_OK)
        fMessage->AddString(kEntryPathField, name);
    fOwner->PostToHost(fMessage, path.c_str());
    if (withCharset)
        fMessage->RemoveName(kNameCharsetField);
    fPosted++;
}

void TEntryPoster::KeepBacklogSmall() {
    // A host that admits while the listing goes on keeps the entries posted and not yet admitted few,
    // so that no backlog of messages grows in memory when the archive lists faster than the host
    // admits. A host that admits nothing for a while (one that waits for the listing's end first) is
    // not waited for again.
    int32 before = fOwner->signals.Pending();
    bigtime_t idleSince = system_time();
    while (fHostAdmits && before > kBacklog && !fOwner->signals.Closing()) {
        snooze(kBacklogPoll);
        const int32 now = fOwner->signals.Pending();
        if (now < before)
            idleSince = system_time();
        else if (system_time() - idleSince > kBacklogPatience)
            fHostAdmits = false;
        before = now;
    }
}
