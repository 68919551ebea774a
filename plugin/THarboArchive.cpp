#include <plugin/THarboArchive.h>

#include <plugin/TAddThread.h>
#include <plugin/TArchivePasswords.h>
#include <plugin/TArchiveWindow.h>
#include <plugin/TEntryOutput.h>
#include <plugin/TEntryPath.h>
#include <plugin/TListingOutput.h>
#include <plugin/TWorkFolder.h>
#include <plugin/api/archive_protocol.h>
#include <plugin/identity.h>
#include <plugin/volume_sets.h>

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
#include <linux/limits.h>
#include <memory>
#include <sys/stat.h>

namespace {

/// What extracted files may take together by default; the last two requested always stay.
constexpr int64 kDefaultBudget = int64(512) << 20;

/// Why a translator's extraction failed, when neither the translator nor the output said so.
TArchiveFailure failure_for_status(status_t status) {
    switch (status) {
    case B_DEVICE_FULL:
        return TArchiveFailure(kCauseNoSpace);
    case B_PERMISSION_DENIED:
    case B_NOT_ALLOWED:
        return TArchiveFailure(kCausePermission);
    case B_NAME_TOO_LONG:
        return TArchiveFailure(kCauseNameTooLong);
    case B_NO_MEMORY:
        return TArchiveFailure(kCauseNoMemory);
    case B_NO_MORE_FDS:
        return TArchiveFailure(kCauseNoDescriptors);
    default:
        return TArchiveFailure(kCauseDamaged);
    }
}

/// Ends the step that failed: records why in *into and throws, as every failed step of the add-on's
/// operations does; the operation's edge catches it and tells the host.
[[noreturn]] void fail(TArchiveFailure* into, TArchiveFailure failure) {
    *into = std::move(failure);
    throw int32(-1);
}

/// Ends a step whose archive could not be opened, with the cause when there is one to tell: a
/// missing file only when the archive had been listed (another path in the work folder is no
/// archive of ours and no failure).
void fail_to_open(TArchiveFailure* into, status_t status, const std::string& archive, bool listed) {
    switch (status) {
    case B_PERMISSION_DENIED:
        fail(into, TArchiveFailure(kCausePermission));
    case B_NO_MORE_FDS:
        fail(into, TArchiveFailure(kCauseNoDescriptors, "none left to open " + archive));
    case B_NO_MEMORY:
        fail(into, TArchiveFailure(kCauseNoMemory));
    case B_ENTRY_NOT_FOUND:
        if (listed)
            fail(into, TArchiveFailure(kCauseArchiveGone, archive));
        throw int32(-1);
    default:
        throw int32(-1);
    }
}

/// Whether the file name is one of the sound, text or picture files an album holds: asking every
/// translator about each extracted track would cost a dozen system calls per track, for files that
/// are never archives.
bool named_like_a_track(const std::string& path) {
    static const char* const kSuffixes[] = {".wav", ".flac", ".mp3",  ".ogg", ".oga", ".opus", ".m4a",
                                            ".aac", ".aif",  ".aiff", ".wv",  ".ape", ".mpc",  ".wma",
                                            ".mka", ".dsf",  ".dff",  ".cue", ".log", ".txt",  ".nfo",
                                            ".jpg", ".jpeg", ".png",  ".gif", ".pdf", ".m3u",  ".m3u8"};
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return false;
    std::string suffix = path.substr(dot);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return std::find(std::begin(kSuffixes), std::end(kSuffixes), suffix) != std::end(kSuffixes);
}

} // namespace

THarboArchive::THarboArchive(PluginConstructorStruct*)
    : roster(nullptr), workFolderBudget(kDefaultBudget), problemReported(false) {
    const std::string info = std::string(gAppName) + "  by " + gAuthor;
    pluginName = strdup(gAppName);
    pluginInfo = strdup(info.c_str());
    hostHandler = nullptr;
    hostFlag = false;

    // Without any private folder there is no safe place for extracted files; workFolder then stays
    // empty and the add-on declines every path.
    folder = std::make_unique<TWorkFolder>();
    workFolder = folder->Path();
    passwords = std::make_unique<TArchivePasswords>();
    // How deep archives inside archives are expanded; a player's option sets it.
    if (const char* depth = getenv(kArchiveDepthVariable); depth != nullptr && *depth != '\0')
        nestingLimit = int32(std::clamp<long>(strtol(depth, nullptr, 10), 0, kMaxArchiveDepth));
    roster = BTranslatorRoster::Default();
}

THarboArchive::~THarboArchive() {
    // Listing threads use this object; they stop before their next post and are waited for, so that
    // none is still inside this image when the host unloads it.
    signals.Close();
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
    passwords->Clear();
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
        vornak::show_msg(heading.c_str(), text.c_str(), "OK", B_INFO_ALERT, gAppName);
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
    signals.RequestStop();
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
                                    const std::vector<translator_id>& passed, BMessage* ioExtension) {
    // Every ordinary file the host offers ends here with "no translator", so that answer is a plain
    // return rather than a thrown status; only what the roster itself throws is caught.
    translator_info* candidates = nullptr;
    int32 count = 0;
    status_t result = -1;
    try {
        if (roster->GetTranslators(file, ioExtension, &candidates, &count, 0, nullptr, kArchiveExtractType) ==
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

void THarboArchive::PostFailure(const char* path, const TArchiveFailure& failure) {
    BMessage message(kMsgEntryFailed);
    write_failure(&message, kReasonField, kCauseField, failure);
    PostToHost(&message, path);
}

void THarboArchive::ReportFolderProblem() {
    if (folder->Problem().empty() || hostHandler == nullptr || problemReported.exchange(true))
        return;
    const std::string& problem = folder->Problem();
    PostFailure(problem.substr(0, problem.find(": ")).c_str(), TArchiveFailure(kCauseWorkFolder, problem));
}

bool THarboArchive::IsOur(const char* path) {
    if (path == nullptr)
        return false;
    bool answer = false;
    // Recorded by the step that fails, told here at the edge.
    TArchiveFailure failure;
    try {
        ReportFolderProblem();
        const std::string thePath(path);
        if (workFolder.empty() || thePath.compare(0, workFolder.size(), workFolder) != 0) {
            // Outside the work folder: an archive is announced and listed, never claimed. A volume
            // set is listed once, from its lead; its other volumes are declined without a word.
            TVolumeSet set;
            const TVolumeRole role = volume_role(thePath, &set);
            if (role == TVolumeRole::kLater) {
                if (!set.missingLead.empty())
                    fail(&failure, TArchiveFailure(kCauseMissingVolume, set.missingLead));
                return false;
            }
            // Only a regular file is opened: a FIFO, socket or device (or a link to one) could block
            // the host, so it is declined from its metadata alone.
            struct stat st;
            if (stat(path, &st) != 0) {
                if (errno == EACCES)
                    fail(&failure, TArchiveFailure(kCausePermission));
                return false;
            }
            if (!S_ISREG(st.st_mode))
                return false;
            BFile file(role == TVolumeRole::kLead ? set.first.c_str() : path, B_READ_ONLY);
            if (file.InitCheck() != B_OK)
                fail_to_open(&failure, file.InitCheck(), thePath, false);
            BMessage volumes;
            add_volume_fields(set, &volumes);
            translator_id translator = 0;
            if (FindTreater(&file, &translator, {}, &volumes) != B_OK)
                return false;
            if (workFolder.empty())
                fail(&failure, TArchiveFailure(kCauseWorkFolder, folder->Problem()));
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

        // Admission. A path this object extracted before and removed to keep within its budget has
        // been admitted already; it is extracted again at once.
        if (!folder->WasEvicted(thePath) && signals.TakePending()) {
            answer = true;
            return answer;
        }

        Extract(thePath, &failure);
    } catch (...) {
    }
    if (failure.IsSet()) {
        try {
            PostFailure(path, failure);
        } catch (...) {
        }
    }
    return answer;
}

void THarboArchive::StartListing(const char* path, translator_id translatorId) {
    CollectEndedThreads();
    // The host has heard 903 already: a listing that cannot start must say why, or the archive
    // would look empty.
    auto cannotStart = [this, path] {
        try {
            PostFailure(path, TArchiveFailure(kCauseNoMemory, "the listing thread cannot start"));
        } catch (...) {
        }
    };
    TAddThread* thread = nullptr;
    try {
        thread = new TAddThread(this, path, translatorId);
    } catch (...) {
        cannotStart();
        return;
    }
    const thread_id id = thread->Thread();
    if (id < 0) {
        delete thread;
        cannotStart();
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
        cannotStart();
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

bool THarboArchive::TListedArchive::Is(const struct stat& st) const {
    return size >= 0 && device == st.st_dev && inode == st.st_ino && size == st.st_size &&
           modified.tv_sec == st.st_mtim.tv_sec && modified.tv_nsec == st.st_mtim.tv_nsec;
}

void THarboArchive::RecordListed(const std::string& archivePath, const struct stat& st,
                                 translator_id translator) {
    std::lock_guard<std::mutex> lock(listedLock);
    listedArchives[archivePath] =
        TListedArchive{st.st_dev, st.st_ino, st.st_size, st.st_mtim, translator, std::string(), 0, -1};
}

bool THarboArchive::FindListed(const std::string& archivePath, TListedArchive* listed) {
    std::lock_guard<std::mutex> lock(listedLock);
    auto found = listedArchives.find(archivePath);
    if (found == listedArchives.end())
        return false;
    *listed = found->second;
    return true;
}

void THarboArchive::EntryToCome(const std::string& archivePath, int32 index, const char* entryName) {
    // A folder entry is never extracted; it would hold the pin for good.
    const size_t length = strlen(entryName);
    if (length == 0 || entryName[length - 1] == '/' || !folder->StaysInside(archivePath))
        return;
    std::lock_guard<std::mutex> lock(listedLock);
    std::set<int32>& toCome = entriesToCome[archivePath];
    if (toCome.empty())
        folder->Pin(archivePath);
    toCome.insert(index);
}

void THarboArchive::EntryExtracted(const std::string& archivePath, int32 index) {
    std::lock_guard<std::mutex> lock(listedLock);
    auto found = entriesToCome.find(archivePath);
    if (found == entriesToCome.end())
        return;
    found->second.erase(index);
    if (found->second.empty()) {
        entriesToCome.erase(found);
        folder->Unpin(archivePath);
    }
}

void THarboArchive::Extract(const std::string& path, TArchiveFailure* failure) {
    // Taken before the lock: a Cleanup that is waiting for it has already begun.
    const uint32 ticket = signals.Ticket();
    std::lock_guard<std::mutex> lock(extractionLock);
    auto stopped = [this, ticket] { return signals.Stopped(ticket); };
    ExtractEntry(path, stopped, 0, failure);
}

int32 THarboArchive::NestingLevel(const std::string& path) const {
    // Each archive inside another adds the work folder (less its first "/") to its entries' paths.
    const std::string mark = workFolder.substr(1);
    int32 level = 0;
    for (size_t at = path.find(mark); at != std::string::npos; at = path.find(mark, at + mark.size()))
        level++;
    return level;
}

void THarboArchive::AnnounceInnerArchive(const std::string& path) {
    if (announcedArchives.contains(path) || named_like_a_track(path))
        return;
    BFile file(path.c_str(), B_READ_ONLY);
    translator_id translator = 0;
    if (file.InitCheck() != B_OK || FindTreater(&file, &translator) != B_OK)
        return;
    announcedArchives.insert(path);
    const int32 level = NestingLevel(path);
    if (level > nestingLimit) {
        PostFailure(path.c_str(), TArchiveFailure(kCauseNestedTooDeep,
                                                  "the limit is " + std::to_string(nestingLimit) + " deep"));
        return;
    }
    // As the archive branch does for a file the host offers; the extracted path itself stays declined.
    PostToHost(kMsgArchiveFound, path.c_str());
    StartListing(path.c_str(), translator);
}

bool THarboArchive::ReadInPlace(const std::string& path, int32 index, TArchiveWindow& archive,
                                const std::string& file, translator_id translator) {
    // Only inside a file of the user's: one extracted into the work folder may be evicted, and what
    // is read in place inside it would go with it.
    if (nestingLimit <= 0 || named_like_a_track(path) || folder->StaysInside(file))
        return false;
    TListedArchive known;
    if (announcedArchives.contains(path))
        return FindListed(path, &known) && !known.file.empty();
    BMessage request;
    request.AddInt32(kArchiveTargetField, index);
    request.AddBool(kArchiveLocateField, true);
    // A translator that does not know the question extracts the entry, and the first write refuses it.
    TListingOutput nowhere([] { return false; });
    int64 start = 0;
    int64 length = 0;
    status_t asked = B_ERROR;
    try {
        asked = roster->Translate(translator, &archive, &request, &nowhere, kArchiveExtractType);
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        return false;
    }
    if (asked != B_OK || request.FindInt64(kArchiveDataStartField, &start) != B_OK ||
        request.FindInt64(kArchiveDataLengthField, &length) != B_OK || start < 0 || length <= 0)
        return false;
    const off_t from = archive.Start() + start;
    TArchiveWindow inner(file.c_str(), from, from + length);
    translator_id innerTranslator = 0;
    struct stat st;
    if (inner.InitCheck() != B_OK || inner.GetStat(&st) != B_OK ||
        FindTreater(&inner, &innerTranslator) != B_OK)
        return false;
    announcedArchives.insert(path);
    const int32 level = NestingLevel(path);
    if (level > nestingLimit) {
        PostFailure(path.c_str(), TArchiveFailure(kCauseNestedTooDeep,
                                                  "the limit is " + std::to_string(nestingLimit) + " deep"));
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(listedLock);
        listedArchives[path] = TListedArchive{st.st_dev,       st.st_ino, st.st_size, st.st_mtim,
                                              innerTranslator, file,      from,       from + length};
    }
    PostToHost(kMsgArchiveFound, path.c_str());
    StartListing(path.c_str(), innerTranslator);
    return true;
}

void THarboArchive::ExtractEntry(const std::string& path, const std::function<bool()>& stopped, int32 depth,
                                 TArchiveFailure* failure) {
    if (stopped())
        throw int32(-1);

    // A path that names no entry, or a folder entry, has no file to extract and no failure to tell of.
    TEntryPath entry;
    if (!TEntryPath::Parse(workFolder, path, &entry) || entry.fileName.empty())
        throw int32(-1);
    const std::string& archivePath = entry.archivePath;
    // An archive inside another lies in the work folder: its use keeps it there while its entry is
    // extracted, and one removed to keep within the budget is extracted again first.
    bool extractedAgain = false;
    if (folder->StaysInside(archivePath) && !folder->Exists(archivePath) && depth <= nestingLimit &&
        folder->WasEvicted(archivePath)) {
        ExtractEntry(archivePath, stopped, depth + 1, failure);
        extractedAgain = true;
    }
    TListedArchive listed;
    const bool wasListed = FindListed(archivePath, &listed);
    // An archive read where it lies inside another has no file of its own: its part of that file is.
    const bool inPlace = wasListed && !listed.file.empty();
    TVolumeSet set;
    BMessage ioExtension;
    if (!inPlace) {
        struct stat st;
        if (stat(archivePath.c_str(), &st) != 0)
            fail_to_open(failure, status_from_errno(errno), archivePath, wasListed);
        if (!S_ISREG(st.st_mode)) {
            if (wasListed)
                fail(failure, TArchiveFailure(kCauseArchiveChanged, archivePath + ": no longer a file"));
            throw int32(-1);
        }
        // A volume set is read from its first volume on, with the others named in the request.
        volume_role(archivePath, &set);
        add_volume_fields(set, &ioExtension);
    }
    const std::string file = inPlace ? listed.file : set.first.empty() ? archivePath : set.first;
    // Opened once: the identity checked is that of the descriptor the translator then reads.
    TArchiveWindow archive(file.c_str(), listed.start, listed.end);
    if (archive.InitCheck() != B_OK)
        fail_to_open(failure, archive.InitCheck(), inPlace ? file : archivePath, wasListed);
    struct stat opened;
    if (archive.GetStat(&opened) != B_OK)
        throw int32(-1);
    translator_id translator = 0;
    // An inner archive extracted again is a new file of the same bytes: it is the one listed now.
    if (wasListed && extractedAgain) {
        RecordListed(archivePath, opened, listed.translator);
        translator = listed.translator;
    } else if (wasListed) {
        if (!listed.Is(opened))
            fail(failure, TArchiveFailure(kCauseArchiveChanged, inPlace ? file : archivePath));
        translator = listed.translator;
    } else {
        // Never listed by this object (a path from an earlier run, say): the first extraction fixes
        // the file that later ones must find.
        if (FindTreater(&archive, &translator, {}, &ioExtension) != B_OK)
            fail(failure, TArchiveFailure(kCauseNotArchive));
        RecordListed(archivePath, opened, translator);
    }
    // The host's other add-ons open the extracted file by its path, and the system opens no path that
    // long: it would be extracted only to be played by nobody.
    if (path.size() >= PATH_MAX)
        fail(failure,
             TArchiveFailure(kCauseNameTooLong,
                             "the extracted file's path would take " + std::to_string(path.size()) +
                                 " bytes, the system opens " + std::to_string(PATH_MAX - 1) + " at most"));

    // An archive stored as it is inside this one is read where it lies: nothing to write.
    if (depth == 0 && ReadInPlace(path, entry.index, archive, file, translator)) {
        EntryExtracted(archivePath, entry.index);
        return;
    }
    ioExtension.AddInt32(kArchiveTargetField, entry.index);
    bool interrupted = false;
    // One try with a password (or none); an encrypted entry is tried again with what the host answers.
    auto attempt = [&](const char* password, TArchiveFailure* tried) {
        ioExtension.RemoveName(kArchivePasswordField);
        ioExtension.RemoveName(kArchiveErrorField);
        ioExtension.RemoveName(kArchiveCauseField);
        if (password != nullptr)
            ioExtension.AddString(kArchivePasswordField, password);
        *tried = TArchiveFailure();
        const status_t written = folder->Write(
            path,
            [&](int fd, off_t most) {
                // Called again on the disk base when the tmpfs had no room: from the archive's start,
                // with nothing of the first try's failure left.
                *tried = TArchiveFailure();
                ioExtension.RemoveName(kArchiveErrorField);
                ioExtension.RemoveName(kArchiveCauseField);
                if (archive.Seek(archive.Start(), SEEK_SET) != archive.Start())
                    return status_t(B_IO_ERROR);
                TEntryOutput output(fd, stopped, most);
                // A translator that throws has failed like one that returns an error.
                auto translate = [&](translator_id by) {
                    try {
                        return roster->Translate(by, &archive, &ioExtension, &output, kArchiveExtractType);
                    } catch (abi::__forced_unwind&) {
                        throw;
                    } catch (const std::bad_alloc&) {
                        return status_t(B_NO_MEMORY);
                    } catch (...) {
                        return status_t(B_ERROR);
                    }
                };
                status_t result = translate(translator);
                // An entry the chosen translator cannot decompress (a zip entry in LZMA for libzip) may
                // be one that the next capable translator reads: each is asked in turn, into an output
                // emptied again. Both number a zip's entries in central directory order. When none
                // reads it, the first one's word is the one to tell.
                std::vector<translator_id> passed{translator};
                translator_id next = 0;
                TArchiveFailure first;
                const bool firstSaid =
                    read_failure(ioExtension, kArchiveErrorField, kArchiveCauseField, &first);
                // Each translator reads the archive from where the stream stands: from its start.
                while (result == B_UNSUPPORTED && !output.Stopped() && !output.Refusal().IsSet() &&
                       archive.Seek(archive.Start(), SEEK_SET) == archive.Start() &&
                       FindTreater(&archive, &next, passed, &ioExtension) == B_OK) {
                    passed.push_back(next);
                    if (output.Seek(0, SEEK_SET) != 0 || output.SetSize(0) != B_OK ||
                        archive.Seek(archive.Start(), SEEK_SET) != archive.Start())
                        break;
                    ioExtension.RemoveName(kArchiveErrorField);
                    ioExtension.RemoveName(kArchiveCauseField);
                    result = translate(next);
                    if (result == B_UNSUPPORTED && firstSaid)
                        write_failure(&ioExtension, kArchiveErrorField, kArchiveCauseField, first);
                }
                // A translator that announced more than it wrote leaves the file at the size it
                // announced, as a file grown to it at once would be.
                if (result == B_OK)
                    result = output.Finish();
                interrupted = output.Stopped();
                // Why this step failed: the output's own refusal, else the translator's word, else its
                // status.
                if (result != B_OK && !interrupted) {
                    if (output.Refusal().IsSet())
                        *tried = output.Refusal();
                    else if (!read_failure(ioExtension, kArchiveErrorField, kArchiveCauseField, tried))
                        *tried = failure_for_status(result);
                }
                return result;
            },
            tried);
        ioExtension.RemoveName(kArchivePasswordField);
        return written;
    };
    const status_t status = passwords->Extract(archivePath, hostHandler, attempt, failure);
    if (status != B_OK) {
        // A stop the host asked for is no failure to tell it about.
        if (interrupted || signals.Closing())
            *failure = TArchiveFailure();
        throw int32(-1);
    }
    EntryExtracted(archivePath, entry.index);
    folder->KeepWithin(workFolderBudget, 2);
    if (depth == 0 && nestingLimit > 0)
        AnnounceInnerArchive(path);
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
    signals.BeginCleanup();
    TArchiveFailure failure;
    bool removed = true;
    {
        std::lock_guard<std::mutex> lock(extractionLock);
        removed = folder->RemoveAll(&failure);
        announcedArchives.clear();
        std::lock_guard<std::mutex> listed(listedLock);
        entriesToCome.clear();
    }
    signals.EndCleanup();
    if (!removed) {
        try {
            PostFailure(workFolder.substr(0, workFolder.size() - 1).c_str(), failure);
        } catch (...) {
        }
    }
    return 0;
}
