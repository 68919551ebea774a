#include <plugin/THarboArchive.h>

#include <plugin/TAddThread.h>
#include <plugin/api/archive_protocol.h>
#include <plugin/identity.h>

#include <app/Handler.h>
#include <app/Looper.h>
#include <app/Message.h>
#include <base/dialogs.h>
#include <base/path_string.h>
#include <storage/Directory.h>
#include <storage/Entry.h>
#include <storage/File.h>
#include <storage/FindDirectory.h>
#include <storage/Path.h>
#include <translation/TranslatorRoster.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

namespace {

constexpr const char* kWorkFolderName = "ZEPAR";

bool IsDotName(const std::string& name) {
    return name == "." || name == "..";
}

/// Splits `relative` at every "/"; the last piece is the file name (empty after a final "/").
std::vector<std::string> SplitPath(const std::string& relative) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t slash = relative.find('/', start);
        if (slash == std::string::npos) {
            parts.push_back(relative.substr(start));
            return parts;
        }
        parts.push_back(relative.substr(start, slash - start));
        start = slash + 1;
    }
}

/// Opens the folder `name` inside `parent`, creating it when it is missing. A link or anything else
/// that is not a folder is refused, so nothing is ever made outside the tree.
std::unique_ptr<BDirectory> OpenOrCreateFolder(BDirectory* parent, const char* name) {
    auto folder = std::make_unique<BDirectory>(parent, name);
    if (folder->InitCheck() == B_OK)
        return folder;
    if (parent->CreateDirectory(name, folder.get()) == B_OK && folder->InitCheck() == B_OK)
        return folder;
    // Somebody else may have made it in between.
    if (folder->SetTo(parent, name) == B_OK)
        return folder;
    throw int32(-1);
}

/// Removes the entry `name` inside `parent` and, when it is a folder, everything below it first.
/// Works through folder descriptors only and never follows a link: a link is removed as a link.
void RemoveTree(BDirectory* parent, const char* name) {
    BDirectory folder(parent, name);
    if (folder.InitCheck() == B_OK) {
        // Read the names first: removing while reading may make a folder skip entries.
        std::vector<std::string> names;
        BEntry entry;
        char entryName[B_FILE_NAME_LENGTH];
        while (folder.GetNextEntry(&entry, false) == B_OK) {
            if (entry.GetName(entryName) == B_OK)
                names.emplace_back(entryName);
        }
        for (const std::string& child : names) {
            BEntry childEntry(&folder, child.c_str(), false);
            if (childEntry.IsDirectory())
                RemoveTree(&folder, child.c_str());
            else
                childEntry.Remove();
        }
    }
    BEntry(parent, name, false).Remove();
}

/// A fresh name for the file an extraction writes before it is complete. Its fixed length fits beside
/// an entry name of any length; it is created exclusively, so it never takes over an existing entry.
std::string TemporaryName() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char kDigits[] = "0123456789abcdef";
    std::string name = ".ZEPAR-part-";
    uint64 bits = generator();
    for (int i = 0; i < 16; ++i, bits >>= 4)
        name += kDigits[bits & 15];
    return name;
}

} // namespace

THarboArchive::THarboArchive(PluginConstructorStruct*) : pendingCount(0), roster(nullptr), closing(false) {
    const std::string info = std::string(gAppName) + "  by " + gAuthor;
    pluginName = strdup(gAppName);
    pluginInfo = strdup(info.c_str());
    hostHandler = nullptr;
    hostFlag = false;

    // Without the private base there is no safe place for extracted files; workFolder then stays
    // empty and the add-on declines every path.
    BPath base;
    if (find_directory(B_COMMON_TEMP_DIRECTORY, &base, false, nullptr) == B_OK && base.Path() != nullptr) {
        baseFolder = base.Path();
        workFolder = baseFolder + "/" + kWorkFolderName + "/";
    }
    roster = BTranslatorRoster::Default();
}

THarboArchive::~THarboArchive() {
    // Listing threads use this object; they stop before their next post and are waited for, so that
    // none is still inside this image when the host unloads it.
    closing.store(true);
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
    // The translators keep the archives they served open between extractions; the host is done now.
    if (roster != nullptr)
        roster->ReleaseTranslatorState();
    if (!workFolder.empty() && BaseStillOurs())
        DeleteFolder(workFolder.c_str());
}

bool THarboArchive::BaseStillOurs() const {
    // find_directory refuses a base that became a link, or is no longer private to the user.
    BPath base;
    return find_directory(B_COMMON_TEMP_DIRECTORY, &base, false, nullptr) == B_OK && base.Path() != nullptr &&
           baseFolder == base.Path();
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

void THarboArchive::AbortPlaying() {}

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

status_t THarboArchive::FindTreater(BFile* file, translator_id* translatorId) {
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

bool THarboArchive::IsOur(const char* path) {
    bool answer = false;
    try {
        if (path == nullptr || workFolder.empty())
            return false;
        const std::string thePath(path);
        if (thePath.compare(0, workFolder.size(), workFolder) != 0) {
            // Outside the work folder: an archive is announced and listed, never claimed.
            BFile file(path, B_READ_ONLY);
            translator_id translator = 0;
            if (FindTreater(&file, &translator) != B_OK)
                return false;
            PostToHost(kMsgArchiveFound, path);
            StartListing(path, translator);
            return false;
        }

        // A "." or ".." could lead out of the work folder: such a path is declined untouched, and the
        // listing thread never counts one, so the pending count stays true to the admissible paths.
        if (!StaysInWorkFolder(thePath))
            return false;

        // An entry already there is a real file for the host's other add-ons.
        if (BEntry(path, false).Exists())
            return false;

        // Admission: the test and the decrement are one atomic step, so that two overlapping calls
        // cannot both take the last pending count.
        std::atomic_ref<int32> pending(pendingCount);
        int32 current = pending.load();
        while (current > 0) {
            if (pending.compare_exchange_weak(current, current - 1)) {
                answer = true;
                return answer;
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
    if (workFolder.empty() || path.compare(0, workFolder.size(), workFolder) != 0)
        return false;
    for (const std::string& part : SplitPath(path.substr(workFolder.size()))) {
        if (IsDotName(part))
            return false;
    }
    return true;
}

void THarboArchive::Extract(const std::string& path) {
    // What follows the work folder: the archive's path, the index folder and the entry's file name.
    const std::vector<std::string> parts = SplitPath(path.substr(workFolder.size()));

    const std::string entryFolder = extract_file_folder_path_kernel(path, 0);
    const std::string archiveFolder = extract_file_folder_path_kernel(entryFolder, 0);
    const size_t archiveStart = workFolder.size() - 1;
    if (archiveFolder.size() < archiveStart)
        throw int32(-1);
    const std::string archivePath = archiveFolder.substr(archiveStart);

    BFile archive(archivePath.c_str(), B_READ_ONLY);
    translator_id translator = 0;
    if (FindTreater(&archive, &translator) != B_OK)
        throw int32(-1);

    if (!BaseStillOurs())
        throw int32(-1);
    auto folder = std::make_unique<BDirectory>(baseFolder.c_str());
    if (folder->InitCheck() != B_OK)
        throw int32(-1);
    folder = OpenOrCreateFolder(folder.get(), kWorkFolderName);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (!parts[i].empty())
            folder = OpenOrCreateFolder(folder.get(), parts[i].c_str());
    }
    const std::string& fileName = parts.back();
    if (fileName.empty())
        throw int32(-1);

    // The platform's long is 32 bits wide, so strtol saturates there: an index folder past that range
    // names no entry, and must not wrap round to another one.
    const long parsed = strtol(extract_file_name(entryFolder).c_str(), nullptr, 10);
    const int32 index =
        int32(std::clamp<long>(parsed, std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max()));

    // The entry is written under a temporary name and appears under its own name only when it is
    // complete, so a failure or a crash never leaves a half file that would later be served.
    std::string temporary;
    BFile output;
    status_t created = B_FILE_EXISTS;
    for (int attempt = 0; attempt < 8 && created == B_FILE_EXISTS; ++attempt) {
        temporary = TemporaryName();
        created = folder->CreateFile(temporary.c_str(), &output, true);
    }
    if (created != B_OK)
        throw int32(-1);

    struct RemoveUnlessKept {
        BDirectory* folder;
        const std::string& name;
        bool keep = false;
        ~RemoveUnlessKept() {
            if (!keep)
                BEntry(folder, name.c_str(), false).Remove();
        }
    } temporaryFile{folder.get(), temporary};

    BMessage ioExtension;
    ioExtension.AddInt32(kArchiveTargetField, index);
    const status_t translated =
        roster->Translate(translator, &archive, &ioExtension, &output, kArchiveExtractType);
    output.Unset();
    if (translated != B_OK)
        throw int32(-1);
    if (BEntry(folder.get(), temporary.c_str(), false).Rename(fileName.c_str(), true) != B_OK)
        throw int32(-1);
    temporaryFile.keep = true;
}

int32 THarboArchive::DeleteFolder(const char* path) {
    if (path == nullptr)
        return 0;
    std::string folderPath(path);
    while (folderPath.size() > 1 && folderPath.back() == '/')
        folderPath.pop_back();
    if (folderPath.empty() || folderPath == "/")
        return 0;
    for (const std::string& part : SplitPath(folderPath)) {
        if (IsDotName(part))
            return 0;
    }
    std::string parentPath = extract_file_folder_path_kernel(folderPath, 0);
    if (parentPath.empty())
        parentPath.push_back(folderPath.front() == '/' ? '/' : '.');
    const std::string name = extract_file_name(folderPath);
    try {
        BDirectory parent(parentPath.c_str());
        if (parent.InitCheck() == B_OK)
            RemoveTree(&parent, name.c_str());
    } catch (...) {
    }
    return 0;
}
