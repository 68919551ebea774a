#include <plugin/TAddThread.h>

#include <plugin/THarboArchive.h>
#include <plugin/TListingOutput.h>
#include <plugin/api/InputPlugin.h>
#include <plugin/api/archive_protocol.h>

#include <app/Message.h>
#include <base/path_string.h>
#include <kernel/OS.h>
#include <storage/File.h>
#include <translation/TranslatorRoster.h>

#include <cxxabi.h>

TAddThread::TAddThread(THarboArchive* owner, const char* archivePath, translator_id translatorId)
    : vornak::TThread(kListingThreadName, B_NORMAL_PRIORITY), archivePath(archivePath),
      translatorId(translatorId), owner(owner), stopEpoch(owner->stopRequests.load()) {
    SetAutoDelete(true);
}

std::string TAddThread::EntryPath(const std::string& workFolder, const std::string& archivePath, int32 index,
                                  const char* entryName) {
    std::string path = workFolder;
    if (!archivePath.empty())
        path.append(archivePath, 1, std::string::npos);
    path += '/';
    path += std::to_string(index);
    path += '/';
    path += extract_file_name(entryName);
    return path;
}

int32 TAddThread::Execute() {
    // The thread's edge: nothing a translator throws may end the host process.
    try {
        if (owner->closing.load())
            return -1;
        BFile archive(archivePath.c_str(), B_READ_ONLY);
        BMessage ioExtension;
        // The stop requests that end an extraction end the listing too, at the translator's next stop
        // point.
        TListingOutput destination(
            [this] { return owner->closing.load() || owner->stopRequests.load() != stopEpoch; });
        // The host hears why a listing gave nothing: the translator's own words when it has them.
        auto fail = [&](const char* reason) {
            const char* text = nullptr;
            if (ioExtension.FindString(kArchiveErrorField, &text) == B_OK && text != nullptr)
                reason = text;
            if (!owner->closing.load())
                owner->PostFailure(archivePath.c_str(), reason);
            return -1;
        };
        status_t listed = B_ERROR;
        try {
            listed = owner->roster->Translate(translatorId, &archive, &ioExtension, &destination,
                                              kArchiveListType);
        } catch (abi::__forced_unwind&) {
            throw;
        } catch (...) {
            listed = B_ERROR;
        }
        // A stopped listing has nothing to tell.
        if (listed == B_CANCELED || owner->closing.load())
            return -1;

        type_code type = 0;
        int32 count = 0;
        if (ioExtension.GetInfo(kArchiveEntryField, &type, &count) != B_OK)
            count = 0;
        if (listed != B_OK && count == 0)
            return fail(kReasonNotArchive);
        if (count == 0)
            return fail(kReasonNoEntries);
        BMessage message(kMsgAddEntry);
        // The first entry tells the host which charset the translator read the names in.
        const char* charset = nullptr;
        if (ioExtension.FindString(kArchiveNamesField, &charset) == B_OK && charset != nullptr)
            message.AddString(kNameCharsetField, charset);
        for (int32 i = 0; i < count; ++i) {
            const char* entryName = nullptr;
            if (ioExtension.FindString(kArchiveEntryField, i, &entryName) != B_OK || entryName == nullptr)
                return fail(kReasonDamaged);
            if (owner->closing.load())
                return -1;
            const std::string path = EntryPath(owner->workFolder, archivePath, i, entryName);
            // Raised before the post, so that the count is up when the host reacts to the message. A path
            // that IsOur declines outright (an entry named "..") takes no count, or the count would
            // never come down again.
            if (owner->StaysInWorkFolder(path))
                atomic_add(&owner->pendingCount, 1);
            // The virtual entry path keeps only the file name; the whole in-archive path travels beside it.
            if (message.ReplaceString(kEntryPathField, entryName) != B_OK)
                message.AddString(kEntryPathField, entryName);
            owner->PostToHost(&message, path.c_str());
            if (i == 0)
                message.RemoveName(kNameCharsetField);
        }
        // A listing that failed part way gave the entries before the failure; the archive's failure
        // follows them.
        if (listed != B_OK)
            return fail(kReasonDamaged);
        return 0;
    } catch (abi::__forced_unwind&) {
        throw; // kill_thread unwinds the stack; that must go on
    } catch (...) {
        return -1;
    }
}
