#include <plugin/TAddThread.h>

#include <plugin/TArchiveWindow.h>
#include <plugin/TEntryPoster.h>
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

#include <cxxabi.h>
#include <new>
#include <string>
#include <string_view>
#include <sys/stat.h>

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
        TEntryPoster poster(owner, archivePath);
        // The stop requests that end an extraction end the listing too, at the translator's next stop
        // point.
        TListingOutput destination(
            [this] { return owner->signals.Stopped(stopTicket); },
            [&poster](char kind, std::string_view text) { return poster.Take(kind, text); });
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
        if (listedStatus == B_CANCELED || owner->signals.Closing() || poster.Flush() != B_OK)
            return -1;

        // A translator that does not stream put its entries into the reply.
        type_code type = 0;
        int32 count = 0;
        if (ioExtension.GetInfo(kArchiveEntryField, &type, &count) != B_OK)
            count = 0;
        if (listedStatus != B_OK && poster.Posted() + count == 0)
            failListing(kCauseNotArchive);
        if (poster.Posted() + count == 0)
            failListing(kCauseNoEntries);
        const char* told = nullptr;
        if (count > 0 && ioExtension.FindString(kArchiveNamesField, &told) == B_OK && told != nullptr)
            poster.SetCharset(told);
        for (int32 i = 0; i < count; ++i) {
            const char* name = nullptr;
            if (ioExtension.FindString(kArchiveEntryField, i, &name) != B_OK || name == nullptr) {
                if (poster.Flush() != B_OK)
                    return -1;
                failListing(kCauseDamaged);
            }
            if (poster.Queue(name) != B_OK)
                return -1;
        }
        if (poster.Flush() != B_OK)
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
