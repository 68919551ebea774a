// A small archive add-on for the host's tests. Its "archives" are manifest files ending in
// ".fakearc", one entry a line: the entry name, a tab, the file whose bytes the entry holds (nothing
// for a folder entry, "!reason" for an entry whose extraction fails with that reason; a line
// "WARN<tab>name<tab>reason" posts a 904 about a name that is no entry, "XWARN..." the same from each
// extraction). Each 902
// carries the entry name as its in-archive path unless the manifest holds a line "NOPATHS". It answers like
// the real archive add-on (903, then 902 per entry from a listing thread, admission while entries are
// pending, extraction when asked again) and records every call, so a test can check what the host asked and
// in which order.

#include <plugin/api/InputPlugin.h>
#include <plugin/api/archive_protocol.h>

#include <app/Handler.h>
#include <app/Looper.h>
#include <app/Message.h>
#include <kernel/OS.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex gLogLock;
std::vector<std::string> gLog;
std::string gLogText;
std::string gWorkFolder =
    std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") + "/fake-archive-work/";
bigtime_t gEntryDelay = 0;
// Read when the image loads, as a translator reads it before its first listing.
const char* gNameCharset = std::getenv("KESTRUNE_NAME_CHARSET");

void note(const std::string& line) {
    std::lock_guard<std::mutex> lock(gLogLock);
    gLog.push_back(line);
}

struct TEntry {
    std::string name;
    std::string source;
};

struct TManifest {
    std::vector<TEntry> entries;
    bool entryPaths = true;
    /// The reason of a line "FAIL<tab>reason", and the cause code of "FAIL<tab>reason<tab>cause"
    /// (-1: none sent, as from an add-on older than the field).
    std::string failure;
    int32 failureCause = -1;
    /// Lines "WARN<tab>name<tab>reason": a 904 about a name that is no entry (the work folder, say),
    /// posted by the listing; "XWARN<tab>name<tab>reason" likewise, posted by each extraction.
    std::vector<std::pair<std::string, std::string>> warnings;
    std::vector<std::pair<std::string, std::string>> extractionWarnings;
};

// False at a line "FAIL" or "FAIL<tab>reason": the listing fails there, after the entries before
// it. A line "FIFO<tab>path" reads the rest of the list from that named pipe, so a test decides when
// the listing goes on.
bool read_manifest(const std::string& path, TManifest& manifest) {
    std::vector<TEntry>& entries = manifest.entries;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // A control line may end in a tab (written as an entry without a source).
        if (line.rfind("FAIL", 0) == 0 || line.rfind("NOPATHS", 0) == 0) {
            while (!line.empty() && line.back() == '\t') {
                line.pop_back();
            }
        }
        if (line.rfind("FAIL", 0) == 0) {
            manifest.failure = line.size() > 5 ? line.substr(5) : std::string();
            const size_t tab = manifest.failure.find('\t');
            if (tab != std::string::npos) {
                manifest.failureCause = int32(std::stol(manifest.failure.substr(tab + 1)));
                manifest.failure.erase(tab);
            }
            return false;
        }
        if (line == "NOPATHS") {
            manifest.entryPaths = false;
            continue;
        }
        if (line.rfind("WARN\t", 0) == 0 || line.rfind("XWARN\t", 0) == 0) {
            const size_t start = line.find('\t') + 1;
            const size_t tab = line.find('\t', start);
            (line[0] == 'X' ? manifest.extractionWarnings : manifest.warnings)
                .emplace_back(line.substr(start, tab - start),
                              tab == std::string::npos ? "" : line.substr(tab + 1));
            continue;
        }
        if (line.rfind("FIFO\t", 0) == 0) {
            return read_manifest(line.substr(5), manifest);
        }
        size_t tab = line.find('\t');
        entries.push_back(TEntry{line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)});
    }
    return bool(in.eof());
}

class TFakeArchive;

struct TListing {
    TFakeArchive* owner;
    std::string archive;
};

class TFakeArchive : public InputPlugin {
public:
    TFakeArchive() {
        pluginName = strdup("FakeArchive");
        pluginInfo = strdup("manifests as archives");
    }
    ~TFakeArchive() override {
        for (thread_id thread : fThreads) {
            status_t ignored;
            wait_for_thread(thread, &ignored);
        }
        free(pluginName);
        free(pluginInfo);
    }

    void Init() override {}
    void Cleanup() override {
        note("Cleanup");
        // A test that runs the host as a program sees the call through this file.
        if (const char* mark = std::getenv("FAKE_ARCHIVE_CLEANUP_MARK")) {
            std::ofstream file(mark);
            file << "Cleanup\n";
            // What a translator would read for the names, as the add-on's image saw it after loading.
            if (gNameCharset != nullptr) {
                file << "charset " << gNameCharset << "\n";
            }
        }
        std::error_code ignored;
        std::filesystem::remove_all(gWorkFolder, ignored);
    }
    bool About(bool modal) override {
        note(std::string("About ") + (modal ? "true" : "false"));
        return true;
    }
    bool Prefs(bool) override { return false; }
    bool Edit(const char*, bool) override { return false; }
    bool GetMimeType(BMimeType*, int) override { return false; }
    bool GetSongInfo(const char*, PlayerInfoStruct*) override { return true; }
    void AbortPlaying() override {}
    void Pause(bool) override {}
    void NewSpeed(int32) override {}
    void NewVolume(int32) override {}
    bool InitPlaying(const char* path, PlayerInfoStruct*) override {
        note(std::string("InitPlaying ") + path);
        return false;
    }
    int GetAudio(char**, int) override { return 0; }
    void JumpTo(int32) override {}
    void CleanupPlaying() override {}

    bool IsOur(const char* pathText) override {
        const std::string path = pathText;
        if (path.rfind(gWorkFolder, 0) == 0) {
            return InWorkFolder(path);
        }
        note("IsOur " + path);
        if (path.size() < 8 || path.compare(path.size() - 8, 8, ".fakearc") != 0) {
            return false;
        }
        Post(kMsgArchiveFound, path);
        TListing* listing = new TListing{this, path};
        thread_id thread = spawn_thread(List, kListingThreadName, B_NORMAL_PRIORITY, listing);
        if (thread < 0) {
            delete listing;
            return false;
        }
        fThreads.push_back(thread);
        resume_thread(thread);
        return false;
    }

private:
    bool InWorkFolder(const std::string& path) {
        struct stat info;
        if (lstat(path.c_str(), &info) == 0) {
            note("exists " + path);
            return false;
        }
        int32 pending = atomic_get(&fPending);
        while (pending > 0) {
            if (atomic_test_and_set(&fPending, pending - 1, pending) == pending) {
                note("admit " + path);
                return true;
            }
            pending = atomic_get(&fPending);
        }
        // <work>/<archive without "/">/<index>/<name>
        std::filesystem::path file(path);
        std::string indexText = file.parent_path().filename().string();
        std::string archive = "/" + file.parent_path().parent_path().string().substr(gWorkFolder.size());
        TManifest manifest;
        read_manifest(archive, manifest);
        const std::vector<TEntry>& entries = manifest.entries;
        for (const auto& [name, reason] : manifest.extractionWarnings) {
            Post(kMsgEntryFailed, name, {{kReasonField, reason}});
        }
        size_t index = std::strtoul(indexText.c_str(), nullptr, 10);
        if (index >= entries.size() || entries[index].source.empty() || entries[index].source[0] == '!') {
            note("extract-failed " + path);
            if (index < entries.size() && !entries[index].source.empty()) {
                Post(kMsgEntryFailed, path, {{kReasonField, entries[index].source.substr(1)}});
            }
            return false;
        }
        std::error_code ignored;
        std::filesystem::create_directories(file.parent_path(), ignored);
        std::filesystem::copy_file(entries[index].source, file, ignored);
        note("extract " + path);
        return false;
    }

    void Post(uint32 what, const std::string& path,
              const std::vector<std::pair<const char*, std::string>>& fields = {}, int32 cause = -1) {
        BMessage message(what);
        if (hostHandler == nullptr || hostHandler->Looper() == nullptr) {
            return;
        }
        message.AddString(kFileNameField, path.c_str());
        for (const auto& [field, value] : fields) {
            message.AddString(field, value.c_str());
        }
        if (cause >= 0) {
            message.AddInt32(kCauseField, cause);
        }
        hostHandler->Looper()->PostMessage(&message, hostHandler);
    }

    static int32 List(void* data) {
        TListing* listing = static_cast<TListing*>(data);
        TManifest manifest;
        const bool listed = read_manifest(listing->archive, manifest);
        const std::vector<TEntry>& entries = manifest.entries;
        for (const auto& [name, reason] : manifest.warnings) {
            listing->owner->Post(kMsgEntryFailed, name, {{kReasonField, reason}});
        }
        for (size_t i = 0; i < entries.size(); i++) {
            if (gEntryDelay > 0) {
                snooze(gEntryDelay);
            }
            const std::string& name = entries[i].name;
            // A folder entry's virtual path ends in "<index>/", as the real add-on's does.
            const std::string fileName =
                name.empty() || name.back() == '/' ? "" : name.substr(name.rfind('/') + 1);
            const std::string path =
                gWorkFolder + listing->archive.substr(1) + "/" + std::to_string(i) + "/" + fileName;
            atomic_add(&listing->owner->fPending, 1);
            if (manifest.entryPaths) {
                listing->owner->Post(kMsgAddEntry, path, {{kEntryPathField, name}});
            } else {
                listing->owner->Post(kMsgAddEntry, path);
            }
        }
        if (!listed && !manifest.failure.empty()) {
            listing->owner->Post(kMsgEntryFailed, listing->archive, {{kReasonField, manifest.failure}},
                                 manifest.failureCause);
        }
        delete listing;
        return listed ? 0 : -1;
    }

    int32 fPending = 0;
    std::vector<thread_id> fThreads;
};

} // namespace

FAKE_EXPORT InputPlugin* NewPlugin(PluginConstructorStruct* info) {
    info->version = kInputPluginVersion;
    return new TFakeArchive();
}

/// Sets the work folder (ending in "/") and the pause before each posted entry, and clears the log.
FAKE_EXPORT void fake_archive_reset(const char* workFolder, int64 entryDelay) {
    std::lock_guard<std::mutex> lock(gLogLock);
    gWorkFolder = workFolder;
    gEntryDelay = entryDelay;
    gLog.clear();
}

/// The calls recorded since the last reset, one a line.
FAKE_EXPORT const char* fake_archive_log() {
    std::lock_guard<std::mutex> lock(gLogLock);
    gLogText.clear();
    for (const std::string& line : gLog) {
        gLogText += line + "\n";
    }
    return gLogText.c_str();
}
