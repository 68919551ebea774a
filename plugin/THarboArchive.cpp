#include <plugin/THarboArchive.h>

#include <plugin/TAddThread.h>
#include <plugin/TEntryOutput.h>
#include <plugin/TWorkFolder.h>
#include <plugin/api/archive_protocol.h>
#include <plugin/identity.h>

#include <app/Handler.h>
#include <app/Looper.h>
#include <app/Message.h>
#include <base/dialogs.h>
#include <base/path_string.h>
#include <storage/File.h>
#include <translation/TranslatorRoster.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <limits>
#include <memory>
#include <sys/stat.h>

namespace {

/// What extracted files may take together by default; the last two requested always stay.
constexpr int64 kDefaultBudget = int64(512) << 20;

/// Why a translator's extraction failed, when neither the translator nor the output said so.
std::string reason_for_status(status_t status) {
    switch (status) {
    case B_DEVICE_FULL:
        return kReasonNoSpace;
    case B_PERMISSION_DENIED:
    case B_NOT_ALLOWED:
        return kReasonPermission;
    case B_NAME_TOO_LONG:
        return kReasonNameTooLong;
    default:
        return kReasonDamaged;
    }
}

} // namespace

THarboArchive::THarboArchive(PluginConstructorStruct*)
    : pendingCount(0), roster(nullptr), workFolderBudget(kDefaultBudget), closing(false), stopRequests(0),
      stopping(0), problemReported(false) {
    const std::string info = std::string(gAppName) + "  by " + gAuthor;
    pluginName = strdup(gAppName);
    pluginInfo = strdup(info.c_str());
    hostHandler = nullptr;
    hostFlag = false;

    // Without any private folder there is no safe place for extracted files; workFolder then stays
    // empty and the add-on declines every path.
    folder = std::make_unique<TWorkFolder>();
    workFolder = folder->Path();
    roster = BTranslatorRoster::Default();
}

THarboArchive::~THarboArchive() {
    // Listing threads use this object; they stop before their next post and are waited for, so that
    // none is still inside this image when the host unloads it.
    closing.store(true);
    stopRequests.fetch_add(1);
    // An extraction on another thread sees the flag and ends; it is waited for.
    { std::lock_guard<std::mutex> wait(extractionLock); }
    std::vector<thread_id> threads;
    {
        std::lock_guard<std::mutex> lock(threadLock);
        threads.swap(listingThreads);
    }
    for (thread_id thread : threads) {
        status_t exitValue = 0;
        wait_for_thread(thread, &exitValue);
    }
    free(pluginName);
    free(pluginInfo);
    pluginName = nullptr;
    pluginInfo = nullptr;
}

void THarboArchive::Init() {}

void THarboArchive::Cleanup() {
    if (!workFolder.empty())
        DeleteFolder(workFolder.c_str());
    // The host is done with its archives for now: translators close the readers they kept open.
    if (roster != nullptr)
        roster->ReleaseTranslatorState();
}

bool THarboArchive::About(bool queryOnly) {
    if (queryOnly)
        return true;
    try {
        const std::string heading = std::string("* About ") + gAppName + " *";
        std::string text = std::string(gAppName) + "    " + gAppVer + "\n" + gCrightPrfx + gAuthor + "\n\n" +
                           "Installed Translators:\n\n";
        translator_id* ids = nullptr;
        int32 count = 0;
        // A roster failure ends the list where it happened; the box is shown all the same.
        try {
            if (roster->GetAllTranslators(&ids, &count) != B_OK)
                throw int32(-1);
            for (int32 i = 0; i < count; ++i) {
                const char* name = nullptr;
                const char* info = nullptr;
                int32 version = 0;
                if (roster->GetTranslatorInfo(ids[i], &name, &info, &version) != B_OK)
                    throw int32(-1);
                text += "+ ";
                text += info != nullptr ? info : "";
                text += "\n";
            }
        } catch (...) {
        }
        delete[] ids;
        vornak::show_msg(heading.c_str(), text.c_str(), "OK", B_INFO_ALERT);
    } catch (...) {
    }
    return true;
}

bool THarboArchive::Prefs(bool) {
    return false;
}

bool THarboArchive::Edit(const char*, bool) {
    return false;
}

bool THarboArchive::GetMimeType(BMimeType*, int) {
    return false;
}

bool THarboArchive::GetSongInfo(const char*, PlayerInfoStruct*) {
    return true;
}

void THarboArchive::AbortPlaying() {
    stopRequests.fetch_add(1);
}

void THarboArchive::Pause(bool) {}

void THarboArchive::NewSpeed(int32) {}

void THarboArchive::NewVolume(int32) {}

bool THarboArchive::InitPlaying(const char*, PlayerInfoStruct*) {
    return false;
}

int THarboArchive::GetAudio(char**, int) {
    return 0;
}

void THarboArchive::JumpTo(int32) {}

void THarboArchive::CleanupPlaying() {}

status_t THarboArchive::FindTreater(BFile* file, translator_id* translatorId,
                                    const std::vector<translator_id>& passed) {
    // Every ordinary file the host offers ends here with "no translator", so that answer is a plain
    // return rather than a thrown status; only what the roster itself throws is caught.
    translator_info* candidates = nullptr;
    int32 count = 0;
    status_t result = -1;
    try {
        if (roster->GetTranslators(file, nullptr, &candidates, &count, 0, nullptr, kArchiveExtractType) ==
            B_OK) {
            // Strictly greater: among equal capabilities the first wins, and 0, below or NaN never does.
            float best = 0.0f;
            translator_id chosen = 0;
            for (int32 i = 0; i < count; ++i) {
                if (std::find(passed.begin(), passed.end(), candidates[i].translator) != passed.end())
                    continue;
                if (candidates[i].capability > best) {
                    best = candidates[i].capability;
                    chosen = candidates[i].translator;
                }
            }
            if (best > 0.0f) {
                *translatorId = chosen;
                result = B_OK;
            }
        }
    } catch (...) {
        result = -1;
    }
    delete[] candidates;
    return result;
}

void THarboArchive::PostToHost(uint32 what, const char* path) {
    BMessage message(what);
    PostToHost(&message, path);
}

void THarboArchive::PostToHost(BMessage* message, const char* path) {
    // hostHandler is read afresh at every post: the host may set it at any time.
    BHandler* handler = hostHandler;
    if (handler == nullptr)
        return;
    BLooper* looper = handler->Looper();
    if (looper == nullptr)
        return;
    if (message->ReplaceString(kFileNameField, path) != B_OK)
        message->AddString(kFileNameField, path);
    // The looper queues a copy.
    looper->PostMessage(message, handler, nullptr);
}

void THarboArchive::PostFailure(const char* path, const std::string& reason) {
    BMessage message(kMsgEntryFailed);
    message.AddString(kReasonField, reason.c_str());
    PostToHost(&message, path);
}

void THarboArchive::ReportFolderProblem() {
    if (folder->Problem().empty() || hostHandler == nullptr || problemReported.exchange(true))
        return;
    const std::string& problem = folder->Problem();
    PostFailure(problem.substr(0, problem.find(": ")).c_str(),
                std::string(kReasonWorkFolder) + ": " + problem);
}

bool THarboArchive::IsOur(const char* path) {
    bool answer = false;
    try {
        if (path == nullptr)
            return false;
        ReportFolderProblem();
        const std::string thePath(path);
        if (workFolder.empty() || thePath.compare(0, workFolder.size(), workFolder) != 0) {
            // Outside the work folder: an archive is announced and listed, never claimed. Only a
            // regular file is opened: a FIFO, socket or device (or a link to one) could block the
            // host, so it is declined from its metadata alone.
            struct stat st;
            if (stat(path, &st) != 0) {
                if (errno == EACCES)
                    PostFailure(path, kReasonPermission);
                return false;
            }
            if (!S_ISREG(st.st_mode))
                return false;
            BFile file(path, B_READ_ONLY);
            if (file.InitCheck() == B_PERMISSION_DENIED) {
                PostFailure(path, kReasonPermission);
                return false;
            }
            translator_id translator = 0;
            if (FindTreater(&file, &translator) != B_OK)
                return false;
            if (workFolder.empty()) {
                PostFailure(path, std::string(kReasonWorkFolder) + ": " + folder->Problem());
                return false;
            }
            // The host may tell which translator reads the archive (--list -v, the About box).
            BMessage found(kMsgArchiveFound);
            const char* name = nullptr;
            const char* info = nullptr;
            int32 version = 0;
            if (roster->GetTranslatorInfo(translator, &name, &info, &version) == B_OK && name != nullptr)
                found.AddString(kTranslatorField, name);
            PostToHost(&found, path);
            StartListing(path, translator);
            return false;
        }

        // A "." or ".." could lead out of the work folder: such a path is declined untouched, and the
        // listing thread never counts one, so the pending count stays true to the admissible paths.
        if (!StaysInWorkFolder(thePath))
            return false;

        // An entry already there is a real file for the host's other add-ons.
        if (folder->Exists(thePath))
            return false;

        // Admission: the test and the decrement are one atomic step, so that two overlapping calls
        // cannot both take the last pending count. A path this object extracted before and removed to
        // keep within its budget has been admitted already; it is extracted again at once.
        if (!folder->WasEvicted(thePath)) {
            std::atomic_ref<int32> pending(pendingCount);
            int32 current = pending.load();
            while (current > 0) {
                if (pending.compare_exchange_weak(current, current - 1)) {
                    answer = true;
                    return answer;
                }
            }
        }

        Extract(thePath);
    } catch (...) {
    }
    return answer;
}

void THarboArchive::StartListing(const char* path, translator_id translatorId) {
    CollectEndedThreads();
    TAddThread* thread = new TAddThread(this, path, translatorId);
    const thread_id id = thread->Thread();
    if (id < 0) {
        delete thread;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(threadLock);
        listingThreads.push_back(id);
    }
    if (!thread->Resume()) {
        {
            std::lock_guard<std::mutex> lock(threadLock);
            listingThreads.erase(std::remove(listingThreads.begin(), listingThreads.end(), id),
                                 listingThreads.end());
        }
        // It never ran, so it is still ours to delete.
        delete thread;
    }
}

void THarboArchive::CollectEndedThreads() {
    std::lock_guard<std::mutex> lock(threadLock);
    auto ended = [](thread_id thread) {
        thread_info info;
        if (get_thread_info(thread, &info) == B_OK)
            return false;
        // Collects the exit value, so that the kernel's record goes as well.
        status_t exitValue = 0;
        wait_for_thread(thread, &exitValue);
        return true;
    };
    listingThreads.erase(std::remove_if(listingThreads.begin(), listingThreads.end(), ended),
                         listingThreads.end());
}

bool THarboArchive::StaysInWorkFolder(const std::string& path) const {
    return folder->StaysInside(path);
}

void THarboArchive::Extract(const std::string& path) {
    // Taken before the lock: a Cleanup that is waiting for it has already raised `stopping`.
    const uint32 epoch = stopRequests.load();
    std::lock_guard<std::mutex> lock(extractionLock);
    auto stopped = [this, epoch] { return stopping.load() > 0 || stopRequests.load() != epoch; };
    if (stopped())
        throw int32(-1);

    // A folder entry has no file to extract, and no failure to tell of.
    if (path.back() == '/')
        throw int32(-1);
    // What follows the work folder: the archive's path, the index folder and the entry's file name.
    const std::string entryFolder = extract_file_folder_path_kernel(path, 0);
    const std::string archiveFolder = extract_file_folder_path_kernel(entryFolder, 0);
    const size_t archiveStart = workFolder.size() - 1;
    if (archiveFolder.size() < archiveStart)
        throw int32(-1);
    const std::string archivePath = archiveFolder.substr(archiveStart);

    struct stat st;
    if (stat(archivePath.c_str(), &st) != 0) {
        if (errno == EACCES)
            PostFailure(path.c_str(), kReasonPermission);
        throw int32(-1);
    }
    if (!S_ISREG(st.st_mode))
        throw int32(-1);
    BFile archive(archivePath.c_str(), B_READ_ONLY);
    if (archive.InitCheck() != B_OK) {
        if (archive.InitCheck() == B_PERMISSION_DENIED)
            PostFailure(path.c_str(), kReasonPermission);
        throw int32(-1);
    }
    // The identity of what was opened, not of what the path named a moment before.
    struct stat opened;
    const bool known = archive.GetStat(&opened) == B_OK;
    TChosenTreater& chosen = chosenTreater;
    translator_id translator = 0;
    if (known && chosen.size >= 0 && chosen.device == opened.st_dev && chosen.inode == opened.st_ino &&
        chosen.size == opened.st_size && chosen.modified.tv_sec == opened.st_mtim.tv_sec &&
        chosen.modified.tv_nsec == opened.st_mtim.tv_nsec) {
        translator = chosen.translator;
    } else {
        chosen = TChosenTreater();
        if (FindTreater(&archive, &translator) != B_OK) {
            PostFailure(path.c_str(), kReasonNotArchive);
            throw int32(-1);
        }
        if (known)
            chosen = TChosenTreater{opened.st_dev, opened.st_ino, opened.st_size, opened.st_mtim, translator};
    }

    // The platform's long is 32 bits wide, so strtol saturates there: an index folder past that range
    // names no entry, and must not wrap round to another one.
    const long parsed = strtol(extract_file_name(entryFolder).c_str(), nullptr, 10);
    const int32 index =
        int32(std::clamp<long>(parsed, std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max()));

    BMessage ioExtension;
    ioExtension.AddInt32(kArchiveTargetField, index);
    bool translated = false;
    status_t translatorResult = B_OK;
    bool interrupted = false;
    std::string refusal;
    std::string reason;
    const status_t status = folder->Write(
        path,
        [&](int fd) {
            TEntryOutput output(fd, stopped);
            translated = true;
            // A translator that throws has failed like one that returns an error.
            auto translate = [&](translator_id by) {
                try {
                    return roster->Translate(by, &archive, &ioExtension, &output, kArchiveExtractType);
                } catch (abi::__forced_unwind&) {
                    throw;
                } catch (...) {
                    return status_t(B_ERROR);
                }
            };
            status_t result = translate(translator);
            // An entry the chosen translator cannot decompress (a zip entry in LZMA for libzip) may be
            // one that the next capable translator reads: each is asked in turn, into an output
            // emptied again. Both number a zip's entries in central directory order.
            std::vector<translator_id> passed{translator};
            translator_id next = 0;
            const char* first = nullptr;
            const std::string firstReason =
                ioExtension.FindString(kArchiveErrorField, &first) == B_OK && first != nullptr ? first : "";
            // Each translator reads the archive from where the stream stands: from its start.
            while (result == B_UNSUPPORTED && !output.Stopped() && output.Refusal().empty() &&
                   archive.Seek(0, SEEK_SET) == 0 && FindTreater(&archive, &next, passed) == B_OK) {
                passed.push_back(next);
                if (output.Seek(0, SEEK_SET) != 0 || output.SetSize(0) != B_OK ||
                    archive.Seek(0, SEEK_SET) != 0)
                    break;
                ioExtension.RemoveName(kArchiveErrorField);
                result = translate(next);
                // When no translator reads it, the first one's words are the ones to tell.
                if (result == B_UNSUPPORTED && !firstReason.empty()) {
                    ioExtension.RemoveName(kArchiveErrorField);
                    ioExtension.AddString(kArchiveErrorField, firstReason.c_str());
                }
            }
            interrupted = output.Stopped();
            refusal = output.Refusal();
            translatorResult = result;
            return result;
        },
        &reason);
    if (status != B_OK) {
        // A stop the host asked for is no failure to tell it about.
        if (interrupted || closing.load())
            throw int32(-1);
        if (!refusal.empty()) {
            reason = refusal;
        } else if (translated && translatorResult != B_OK) {
            const char* text = nullptr;
            reason = ioExtension.FindString(kArchiveErrorField, &text) == B_OK && text != nullptr
                         ? std::string(text)
                         : reason_for_status(translatorResult);
        }
        PostFailure(path.c_str(), reason);
        throw int32(-1);
    }
    folder->KeepWithin(workFolderBudget, 2);
}

int32 THarboArchive::DeleteFolder(const char* path) {
    // Only this object's own work folder, through the descriptors it holds; removing by a path that
    // anybody may have swapped for a link is what must never happen.
    if (path == nullptr || workFolder.empty())
        return 0;
    std::string asked(path);
    if (asked.empty() || asked.back() != '/')
        asked += '/';
    if (asked != workFolder)
        return 0;
    stopping.fetch_add(1);
    stopRequests.fetch_add(1);
    {
        std::lock_guard<std::mutex> lock(extractionLock);
        folder->RemoveAll();
        // The translators may let go of what they know once Cleanup has run; so does this choice.
        chosenTreater = TChosenTreater();
    }
    stopping.fetch_sub(1);
    return 0;
}
