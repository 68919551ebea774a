#pragma once
/// The archive input add-on: it declines archives, announces them to the host and hands the host one
/// virtual entry path per archive entry; asked about such a path later, it extracts that one entry
/// into its work folder so that the host's other add-ons find a real file there.

#include <plugin/TAddonSignals.h>
#include <plugin/api/InputPlugin.h>
#include <plugin/api/archive_failure.h>

#include <kernel/OS.h>
#include <support/SupportDefs.h>
#include <translation/TranslationDefs.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

class BFile;
class BMessage;
class BTranslatorRoster;
class TArchivePasswords;
class TArchiveWindow;
class TWorkFolder;

class THarboArchive : public InputPlugin {
public:
    /// Fixes the work folder path, makes and locks this object's instance folder in the private base
    /// (reaping those of dead processes) and takes the default roster.
    explicit THarboArchive(PluginConstructorStruct* info);
    /// Stops the listing threads and a running extraction and waits for them; leaves extracted files
    /// on disk (the next start reaps them when Cleanup never came).
    ~THarboArchive() override;

    THarboArchive(const THarboArchive&) = delete;
    THarboArchive& operator=(const THarboArchive&) = delete;

    void Init() override;
    /// Stops a running extraction and deletes this object's work folder and everything in it; what
    /// cannot be removed is told in a kMsgEntryFailed naming the work folder.
    void Cleanup() override;
    /// With queryOnly, only says that there is an About box; otherwise shows it.
    bool About(bool queryOnly) override;
    bool Prefs(bool modal) override;
    bool Edit(const char* path, bool modal) override;
    bool GetMimeType(BMimeType* mimeType, int index) override;
    /// Outside the work folder: announces an archive and starts listing it (always false). Inside it:
    /// true to admit a posted entry path, otherwise extracts the entry there and answers false.
    bool IsOur(const char* path) override;
    bool GetSongInfo(const char* path, PlayerInfoStruct* info) override;
    /// Stops an extraction that is running on another thread; its partial file goes.
    void AbortPlaying() override;
    void Pause(bool pause) override;
    void NewSpeed(int32 speed) override;
    void NewVolume(int32 volume) override;
    bool InitPlaying(const char* path, PlayerInfoStruct* info) override;
    int GetAudio(char** buffer, int size) override;
    void JumpTo(int32 position) override;
    void CleanupPlaying() override;

    /// Chooses the translator with the strictly greatest 'ArcE' capability for the archive `file` is
    /// open on, passing over those in `passed` (translators that already failed an entry). B_OK and
    /// *translatorId set, or -1 with *translatorId untouched.
    /// ioExtension, when given, goes to the translators' Identify (a volume set's fields).
    status_t FindTreater(BFile* file, translator_id* translatorId,
                         const std::vector<translator_id>& passed = {}, BMessage* ioExtension = nullptr);
    /// Removes the work folder at `path` and everything below it, never following a link; a path
    /// other than this object's own work folder is left alone. A removal that leaves something behind
    /// is told to the host. Always 0.
    int32 DeleteFolder(const char* path);

    /// Posts `what` with the string field "FileName" = path to hostHandler, when there is one with a
    /// looper. Used from the host's thread and from listing threads.
    void PostToHost(uint32 what, const char* path);
    /// The same with a message of the caller's, which a listing thread reuses for all its posts; its
    /// "FileName" is replaced by path.
    void PostToHost(BMessage* message, const char* path);
    /// Posts kMsgEntryFailed for `path` (an entry path, the archive's when its listing failed, the work
    /// folder when it could not be removed) with the failure's text and cause.
    void PostFailure(const char* path, const TArchiveFailure& failure);

    /// Absolute path of the work folder, ending in "/"; empty when there is no private temporary base.
    std::string workFolder;
    /// The pending count (entry paths posted whose admitting IsOur call has not come yet) and the stop
    /// signals, shared by the host's thread and the listing threads.
    TAddonSignals signals;
    /// The default translator roster; not owned.
    BTranslatorRoster* roster;
    /// The most bytes that extracted files may take together; older entries go first, but never the
    /// last two requested (the one playing and the one prepared next).
    int64 workFolderBudget;

private:
    friend class TAddThread;
    friend class TEntryPoster;

    /// Whether `path` lies in the work folder with no "." or ".." component after workFolder.
    bool StaysInWorkFolder(const std::string& path) const;
    /// The file a listing read, and the translator chosen for it. An extraction reads only that very
    /// file: an archive deleted, replaced or rewritten since is told, never read in its place.
    struct TListedArchive {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        timespec modified = {};
        translator_id translator = 0;
        /// For an archive read where it lies inside another (stored there as it is): the file that
        /// holds it and its part of that file; the identity above is that file's. Empty for an
        /// archive that is a file of its own.
        std::string file;
        off_t start = 0;
        off_t end = -1;

        bool Is(const struct stat& st) const;
    };

    /// Extracts the entry that the virtual entry path `path` names to exactly that path. A failed step
    /// throws int32 -1, after recording in *failure why, when it is a failure the user should hear of.
    void Extract(const std::string& path, TArchiveFailure* failure);
    /// Extract under extractionLock. depth: how many archives inside archives are extracted first
    /// because this one's was removed to keep within the budget (0 for the host's own request).
    void ExtractEntry(const std::string& path, const std::function<bool()>& stopped, int32 depth,
                      TArchiveFailure* failure);
    /// How many archives deep the work-folder path `path` lies (1 for an outer archive's entry).
    int32 NestingLevel(const std::string& path) const;
    /// Announces the extracted file at `path` as an archive (903 and a listing) when a translator
    /// claims it and it lies no deeper than nestingLimit; a deeper one is told (904). Once per path.
    void AnnounceInnerArchive(const std::string& path);
    /// Announces the entry `index` of the archive `archive` (at `file`, read with `translator`) as an
    /// archive read where it lies, when the translator says its bytes are stored there as they are and
    /// a translator claims them, and `file` is no extracted one: 903 and a listing as for an extracted
    /// one, and no file is written. A deeper one than nestingLimit is told (904). False when the entry
    /// is to be extracted after all.
    bool ReadInPlace(const std::string& path, int32 index, TArchiveWindow& archive, const std::string& file,
                     translator_id translator);
    /// Records the identity `st` of the file a listing of `archivePath` read, and its translator.
    void RecordListed(const std::string& archivePath, const struct stat& st, translator_id translator);
    /// What RecordListed recorded for `archivePath`; false when it was never listed.
    bool FindListed(const std::string& archivePath, TListedArchive* listed);
    /// Counts entry `index` of the archive at `archivePath`, listed as `entryName`, as one to be
    /// extracted: an inner archive (one in the work folder) stays pinned there until its files are out.
    void EntryToCome(const std::string& archivePath, int32 index, const char* entryName);
    /// Counts the entry as extracted: the last of its inner archive's entries unpins the archive.
    void EntryExtracted(const std::string& archivePath, int32 index);
    /// Posts, once and as soon as there is a host to hear it, what was wrong with the private base.
    void ReportFolderProblem();
    /// Starts the listing thread of the archive at `path` and keeps its id.
    void StartListing(const char* path, translator_id translatorId);
    /// Forgets the ids of listing threads that have ended.
    void CollectEndedThreads();

    /// Owns the work folder on disk; fixed after construction.
    std::unique_ptr<TWorkFolder> folder;
    /// The passwords of encrypted archives, asked of the host; for the run, in memory only.
    std::unique_ptr<TArchivePasswords> passwords;
    /// How many archives deep an archive inside archives is still announced; 0 announces none.
    int32 nestingLimit = kDefaultArchiveDepth;
    /// Extracted files announced as archives since the last Cleanup; under extractionLock.
    std::set<std::string> announcedArchives;
    std::atomic<bool> problemReported;
    /// Held by an extraction for its whole run, so that Cleanup and the destructor can wait for it.
    std::mutex extractionLock;
    /// The archives listed (or first extracted from), by the path the host gave. Asking every
    /// translator again for each entry also cost more than the entry.
    std::mutex listedLock;
    std::unordered_map<std::string, TListedArchive> listedArchives;
    /// The entries still to be extracted of each pinned inner archive, by its path; under listedLock.
    std::unordered_map<std::string, std::set<int32>> entriesToCome;
    /// Kernel ids of the listing threads started and not yet collected, so that the destructor can wait
    /// for each one to have left this image's code.
    std::mutex threadLock;
    std::vector<thread_id> listingThreads;
};
