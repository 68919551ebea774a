#pragma once
/// The add-on's work folder, "<private base>/<instance>/ZEPAR/": one instance folder per add-on object,
/// locked for the object's life, inside the user's private temporary base.
///
/// The base is opened once without following a link, checked and kept open; every folder and file
/// below it is made, opened, renamed and removed relative to that descriptor and the ones derived
/// from it, never by path and never through a link. So whatever is swapped for a link on the way, at
/// any moment, nothing outside the tree is written or removed.
///
/// All operations may be called from any thread; they are serialised on one lock, which Write holds
/// while the caller's writer runs (stop the writer first to get in quickly).

#include <plugin/api/archive_failure.h>

#include <support/SupportDefs.h>

#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class TWorkFolder {
public:
    /// Opens the base, reaps the instance folders of dead processes, and makes and locks this one's.
    /// A base that cannot be used is named in Problem(), and a fresh private folder beside it serves.
    TWorkFolder();
    /// Releases the lock. An instance folder that holds nothing extracted is removed; extracted files
    /// stay until Cleanup or the next start's reaping.
    ~TWorkFolder();

    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;

    /// The work folder's absolute path, ending in "ZEPAR/"; empty when no folder could be had at all.
    const std::string& Path() const { return fPath; }
    /// Why the private base could not be used, naming it ("/tmp/kestrune-1000: is a link"); empty
    /// when it was fine.
    const std::string& Problem() const { return fProblem; }

    /// Whether `path` lies in the work folder with no "." or ".." component after it.
    bool StaysInside(const std::string& path) const;
    /// Whether an entry this object wrote is still at the work-folder path `path`. A request for it
    /// counts as a use of that entry for the budget.
    bool Exists(const std::string& path);
    /// Whether `path` was extracted and has been removed since to keep within the budget.
    bool WasEvicted(const std::string& path);

    /// Writes the file at the work-folder path `path`: makes the folders it lies in, hands `write` a
    /// descriptor of a new file under a temporary name beside it, and gives the file its own name once
    /// `write` returned B_OK. On any failure nothing stays under either name (folders stay); a failure
    /// of its own is put into *failure (when not null), one of `write` is for `write` to record.
    status_t Write(const std::string& path, const std::function<status_t(int fd)>& write,
                   TArchiveFailure* failure);
    /// Keeps the entries written most recently (always the last `keep` used) and removes older ones
    /// while the files together take more than `budget` bytes.
    void KeepWithin(int64 budget, size_t keep);
    /// Removes this instance's folder with everything in it, with a bounded number of descriptors
    /// whatever its depth; after many entries a detached process does it. False, with *failure naming
    /// what stayed, when something could not be removed: the next start's reaping removes it once this
    /// object is gone. A later Write makes the folder again.
    bool RemoveAll(TArchiveFailure* failure);

    /// Descriptor of the file system the work folder lies on, for space queries; -1 when none.
    int FolderDescriptor() const { return fInstanceFd; }

private:
    struct TKept {
        std::string relative;
        int64 size;
    };

    /// Opens the private base, or the fallback beside it; sets fBaseFd and fProblem.
    void OpenBase();
    /// Reaps what dead processes left in fallback folders beside the base, other than `own`.
    void ReapFallbacks(const std::string& own);
    /// Makes the instance folder fInstanceName (a fresh name when empty) with its lock held.
    status_t MakeInstance();
    /// Whether fInstanceFd is still the folder at fInstanceName in the base.
    bool InstanceInPlace() const;
    /// InstanceInPlace, or B_OK after making the instance again when its name is free.
    status_t CheckInstance();
    /// Descriptor of the folder the file of `relative` lies in, opened (and with `create` made); -1
    /// with errno on failure. *name gets the file's name.
    int OpenFolderOf(const std::string& relative, bool create, std::string* name);
    /// The work folder, then the first `count` of `parts`, opened (and made) step by step.
    int WalkTo(const std::vector<std::string>& parts, size_t count, bool create);
    /// The folder that holds the index folder of `parts` (an entry's relative path split at "/"), kept
    /// open for the next entry of the same archive; not to be closed by the caller.
    int HeldFolder(const std::vector<std::string>& parts, bool create);
    void DropHeldFolder();
    void Forget(const std::string& relative);

    int fBaseFd = -1;
    int fInstanceFd = -1;
    int fLockFd = -1;
    /// The fallback base's parent, to remove the fallback when done; -1 while the private base serves.
    int fFallbackParentFd = -1;
    std::string fBaseName;
    std::string fInstanceName;
    std::string fPath;
    std::string fProblem;

    std::mutex fLock;
    /// Entries written and still there, the most recently used first, found by their relative path
    /// through fKeptAt (a scan of the list per entry made a whole archive quadratic); fKeptTotal is
    /// their size together.
    std::list<TKept> fKept;
    std::unordered_map<std::string, std::list<TKept>::iterator> fKeptAt;
    int64 fKeptTotal = 0;
    std::set<std::string> fEvicted;
    /// Entries written since the folder was last removed.
    size_t fWritten = 0;
    /// The folder HeldFolder keeps open, and its path relative to the instance folder.
    int fHeldFd = -1;
    std::string fHeldName;
};
