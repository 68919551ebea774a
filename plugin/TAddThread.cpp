#include <plugin/TAddThread.h>

#include <plugin/TArchiveWindow.h>
#include <plugin/TEntryPath.h>
#include <plugin/THarboArchive.h>
#include <plugin/TListingOutput.h>
#include <plugin/api/InputPlugin.h>
#include <plugin/api/archive_failure.h>
#include <plugin/api/archive_protocol.h>
#include <plugin/volume_sets.h>

#include <app/Message.h>
#include <kernel/OS.h>
#include <storage/File.h>
#include <translation/TranslatorRoster.h>

#include <cstring>
#include <cxxabi.h>
#include <new>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace {

/// Entries posted and not yet admitted beyond which a listing waits for the host: a few bursts.
constexpr int32 kBacklog = 2048;
/// How often a waiting listing looks at the pending count, and how long it waits for a host that
/// admits nothing.
constexpr bigtime_t kBacklogPoll = 100;
constexpr bigtime_t kBacklogPatience = 20000;

} // namespace

TAddThread::TAddThread(THarboArchive* owner, const char* archivePath, translator_id translatorId)
    : vornak::TThread(kListingThreadName, B_NORMAL_PRIORITY), archivePath(archivePath),
      translatorId(translatorId), owner(owner), stopTicket(owner->signals.Ticket()) {
    SetAutoDelete(true);
}

int32 TAddThread::Execute() {
    // The thread's edge: nothing a translator throws may end the host process. A failed step records
    // why and throws; the host hears it here.
    TArchiveFailure failure;
    auto fail = [&failure](TArchiveFailure why) {
        failure = std::move(why);
        throw int32(-1);
    };
    try {
        if (owner->signals.Closing())
            return -1;
        // A volume set is read from its first volume on, with the others named in the request.
        TVolumeSet set;
        // An archive read where it lies inside another is its part of that file.
        THarboArchive::TListedArchive within;
        const bool inPlace = owner->FindListed(archivePath, &within) && !within.file.empty();
        if (!inPlace) {
            volume_role(archivePath, &set);
            within = THarboArchive::TListedArchive();
        }
        const std::string file = inPlace ? within.file : set.first.empty() ? archivePath : set.first;
        TArchiveWindow archive(file.c_str(), within.start, within.end);
        if (archive.InitCheck() == B_NO_MORE_FDS)
            fail(TArchiveFailure(kCauseNoDescriptors, "none left to open " + archivePath));
        // The identity of the very file listed: an extraction later reads only that file.
        struct stat listed;
        if (archive.InitCheck() != B_OK || archive.GetStat(&listed) != B_OK || !S_ISREG(listed.st_mode))
            fail(TArchiveFailure(kCauseNotArchive));
        if (inPlace && !within.Is(listed))
            fail(TArchiveFailure(kCauseArchiveChanged, file));
        if (!inPlace)
            owner->RecordListed(archivePath, listed, translatorId);

        BMessage ioExtension;
        add_volume_fields(set, &ioExtension);
        // The entries come as the translator reads them: the host admits them while it reads on.
        ioExtension.AddBool(kArchiveStreamField, true);
        BMessage message(kMsgAddEntry);
        int32 posted = 0;
        // The charset verdict goes with the first entry posted after it came.
        std::string charset;
        auto post = [&](const char* name, bool withCharset) {
            const std::string path = TEntryPath::Make(owner->workFolder, archivePath, posted, name);
            owner->EntryToCome(archivePath, posted, name);
            // Raised before the post, so that the count is up when the host reacts to the message. A path
            // that IsOur declines outright (an entry named "..") takes no count, or the count would
            // never come down again.
            if (owner->StaysInWorkFolder(path))
                owner->signals.AddPending();
            if (withCharset)
                message.AddString(kNameCharsetField, charset.c_str());
            // The virtual entry path keeps only the file name; the whole in-archive path travels beside it.
            if (message.ReplaceString(kEntryPathField, name) != B_OK)
                message.AddString(kEntryPathField, name);
            owner->PostToHost(&message, path.c_str());
            if (withCharset)
                message.RemoveName(kNameCharsetField);
            posted++;
        };
        // Entries are posted in bursts: the host's looper, woken by a burst's first message, finds the
        // rest queued, rather than being woken (and waking the host) once per entry.
        constexpr int32 kBurst = 128;
        std::string burst;
        int32 inBurst = 0;
        int32 charsetAt = -1;
        // A host that admits while the listing goes on keeps the entries posted and not yet admitted
        // few: the listing waits for it, so that no backlog of messages grows in memory when the
        // archive lists faster than the host admits. A host that admits nothing for a while (one that
        // waits for the listing's end first) is not waited for again.
        bool hostAdmits = true;
        auto keepBacklogSmall = [&] {
            int32 before = owner->signals.Pending();
            bigtime_t idleSince = system_time();
            while (hostAdmits && before > kBacklog && !owner->signals.Closing()) {
                snooze(kBacklogPoll);
                const int32 now = owner->signals.Pending();
                if (now < before)
                    idleSince = system_time();
                else if (system_time() - idleSince > kBacklogPatience)
                    hostAdmits = false;
                before = now;
            }
        };
        auto flush = [&] {
            keepBacklogSmall();
            const char* name = burst.data();
            for (int32 k = 0; k < inBurst; k++) {
                if (owner->signals.Closing())
                    return status_t(B_CANCELED);
                post(name, k == charsetAt);
                name += strlen(name) + 1;
            }
            burst.clear();
            inBurst = 0;
            charsetAt = -1;
            return status_t(B_OK);
        };
        auto queue = [&](std::string_view name) {
            if (owner->signals.Closing())
                return status_t(B_CANCELED);
            // A name ends at its first NUL, as a message's string does.
            burst.append(name.substr(0, name.find('\0')));
            burst.push_back('\0');
            inBurst++;
            return inBurst < kBurst ? status_t(B_OK) : flush();
        };
        auto take = [&](char kind, std::string_view text) {
            if (kind == kListedNamesRecord) {
                if (charsetAt >= 0 && flush() != B_OK)
                    return status_t(B_CANCELED);
                charset.assign(text);
                charsetAt = inBurst;
                return status_t(B_OK);
            }
            if (kind != kListedEntryRecord)
                return status_t(B_BAD_DATA);
            return queue(text);
        };
        // The stop requests that end an extraction end the listing too, at the translator's next stop
        // point.
        TListingOutput destination([this] { return owner->signals.Stopped(stopTicket); }, take);
        status_t listedStatus = B_ERROR;
        // The host hears why a listing failed: the translator's own word when it has one.
        auto failListing = [&](TArchiveCause cause) {
            TArchiveFailure said;
            if (!read_failure(ioExtension, kArchiveErrorField, kArchiveCauseField, &said))
                said = TArchiveFailure(listedStatus == B_NO_MEMORY ? kCauseNoMemory : cause);
            fail(said);
        };
        try {
            listedStatus = owner->roster->Translate(translatorId, &archive, &ioExtension, &destination,
                                                    kArchiveListType);
        } catch (abi::__forced_unwind&) {
            throw;
        } catch (const std::bad_alloc&) {
            fail(TArchiveFailure(kCauseNoMemory));
        } catch (...) {
            listedStatus = B_ERROR;
        }
        // A stopped listing has nothing to tell.
        if (listedStatus == B_CANCELED || owner->signals.Closing() || flush() != B_OK)
            return -1;

        // A translator that does not stream put its entries into the reply.
        type_code type = 0;
        int32 count = 0;
        if (ioExtension.GetInfo(kArchiveEntryField, &type, &count) != B_OK)
            count = 0;
        if (listedStatus != B_OK && posted + count == 0)
            failListing(kCauseNotArchive);
        if (posted + count == 0)
            failListing(kCauseNoEntries);
        const char* told = nullptr;
        if (count > 0 && ioExtension.FindString(kArchiveNamesField, &told) == B_OK && told != nullptr)
            take(kListedNamesRecord, told);
        for (int32 i = 0; i < count; ++i) {
            const char* name = nullptr;
            if (ioExtension.FindString(kArchiveEntryField, i, &name) != B_OK || name == nullptr) {
                if (flush() != B_OK)
                    return -1;
                failListing(kCauseDamaged);
            }
            if (queue(name) != B_OK)
                return -1;
        }
        if (flush() != B_OK)
            return -1;
        // A listing that failed part way gave the entries before the failure; the archive's failure
        // follows them.
        if (listedStatus != B_OK)
            failListing(kCauseDamaged);
        return 0;
    } catch (abi::__forced_unwind&) {
        throw; // kill_thread unwinds the stack; that must go on
    } catch (...) {
    }
    try {
        if (failure.IsSet() && !owner->signals.Closing())
            owner->PostFailure(archivePath.c_str(), failure);
    } catch (...) {
    }
    return -1;
}
