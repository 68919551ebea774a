#pragma once
/// The add-on's work folder, "<private base>/<instance>/ZEPAR/": one instance folder per add-on object,
/// locked for the object's life, inside the user's private temporary base.
///
/// The base is the user's own tmpfs when there is one and TMPDIR names no other place (or
/// KESTRUNE_TMPFS_BUDGET asks for the tmpfs all the same): "kestrune/" in the runtime folder
/// ($XDG_RUNTIME_DIR) when that is a tmpfs owned by the user and closed to everyone else, checked as
/// the disk base is. Files there cost no disk writes, but a tmpfs is memory and often small, so it
/// takes entries only within a budget sized to it: an eighth of its size (or what KESTRUNE_TMPFS_BUDGET
/// says, "64K", "200M"; "0" turns the tmpfs off), at most half its free space when the add-on starts.
/// An entry that does not fit, by its announced size or as it grows, is written to the disk base
/// instead (TMPDIR or /tmp, "kestrune-<uid>/", in an instance of its own), and its path in the work
/// folder becomes a link to that file, which the host's add-ons open as they would the file: no entry
/// that fits on the disk fails because the tmpfs is small. Both instances are locked, removed by
/// Cleanup, and reaped by the next start after a crash.
///
/// The base is opened once without following a link, checked and kept open; every folder and file
/// below it is made, opened, renamed and removed relative to that descriptor and the ones derived
/// from it, never by path and never through a link. So whatever is swapped for a link on the way, at
/// any moment, nothing outside the tree is written or removed.
///
/// An entry path's index is a link to one of the folders its archive's entries share, which holds
/// the file (entries of equal names go to different ones): a folder per entry cost a disk block each,
/// written when made and given back when removed.
///
/// All operations may be called from any thread; they are serialised on one lock, which Write holds
/// while the caller's writer runs (stop the writer first to get in quickly).

#include <plugin/api/archive_failure.h>

#include <support/SupportDefs.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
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
    /// descriptor of a new file without a name (or, where the file system makes none, under a
    /// temporary name beside it), and gives the file its own name once `write` returned B_OK. On any failure
    /// nothing stays under either name (folders stay); a failure of its own is put into *failure (when not
    /// null), one of `write` is for `write` to record. `write` gets the descriptor and the most bytes the
    /// file may take in that place (beyond them it should fail as out of space); a write the tmpfs has no
    /// room for is made again on the disk base.
    status_t Write(const std::string& path, const std::function<status_t(int fd, off_t most)>& write,
                   TArchiveFailure* failure);
    /// Keeps the entries written most recently (always the last `keep` used) and removes older ones
    /// while the files together take more than `budget` bytes, or those on the tmpfs more than its
    /// budget. Pinned entries count, but go only when the pinned ones alone take more than `budget`,
    /// the least recently used first.
    void KeepWithin(int64 budget, size_t keep);
    /// Pins the entry at the work-folder path `path` (an archive inside an archive whose own entries
    /// are still to be extracted), so that KeepWithin leaves it while the budget holds it; until Unpin
    /// or RemoveAll.
    void Pin(const std::string& path);
    void Unpin(const std::string& path);
    /// Removes this instance's folder with everything in it, with a bounded number of descriptors
    /// whatever its depth; after many entries a detached process does it. False, with *failure naming
    /// what stayed, when something could not be removed: the next start's reaping removes it once this
    /// object is gone. A later Write makes the folder again.
    bool RemoveAll(TArchiveFailure* failure);

    /// Whether the work folder lies on the user's tmpfs (with the disk base for what does not fit).
    bool OnTmpfs() const { return fSpill != nullptr; }

private:
    struct TKept {
        std::string relative;
        int64 size;
        /// Written to the disk base; the work folder holds a link to it.
        bool spilled = false;
        /// For an entry path: the shared folder of its archive's folder that holds the file, which its
        /// index links to; -1 for a file in a folder of its own path.
        int shared = -1;
    };
    /// What is being written for an entry, until it has the entry's name.
    struct TPartFile;

    /// The disk base alone, without a tmpfs: the spill folder of a work folder on the tmpfs.
    explicit TWorkFolder(bool preferTmpfs);
    /// Opens the tmpfs base when there is one the user may use; sets fBaseFd, fBaseName, fTmpfsRoom.
    void OpenTmpfsBase();
    /// Write without the lock, into this base only; `most` is the most bytes the file may take.
    status_t WriteHere(const std::string& path, const std::function<status_t(int fd, off_t most)>& write,
                       off_t most, TArchiveFailure* failure);
    /// RemoveAll of this base only.
    bool RemoveHere(TArchiveFailure* failure);
    /// The size of the entry written at `relative`, 0 when there is none.
    int64 SizeOf(const std::string& relative);
    /// Writes the entry at `relative` to the disk base and puts a link to it at its place here.
    status_t Spill(const std::string& relative, const std::function<status_t(int fd, off_t most)>& write,
                   TArchiveFailure* failure);
    /// Removes this entry written to the disk base (through the spill folder).
    void Discard(const std::string& relative);
    /// Removes the kept entry `oldest` from disk (and its copy on the disk base) and from the table.
    void Evict(std::list<TKept>::iterator oldest);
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
    /// The folder a part for the relative path `parts` is made in, made on the way: an entry path's
    /// archive folder (held), else the folder of the path. -1 with errno. *owned says whether the
    /// caller closes it.
    int PlaceFolder(const std::vector<std::string>& parts, bool* owned);
    /// Gives the part made in PlaceFolder the name of the relative path `parts`, closing it; 0 and
    /// *shared set (SettleEntry), or the errno with nothing left under any name.
    int Settle(TPartFile& part, const std::vector<std::string>& parts, int* shared);
    /// The folder the file of the kept entry `kept` (at the relative path `parts`) lies in; -1 with
    /// errno when it is not there. *owned says whether the caller closes it.
    int FolderOf(const TKept& kept, const std::vector<std::string>& parts, bool* owned);
    /// The held folder's shared folder `number`, opened (and with `create` made) and kept open with
    /// it; not to be closed by the caller. -1 with errno.
    int SharedFolder(int number, bool create);
    /// Whether the index of the entry path `parts` in the held folder is the link to shared folder
    /// `number`.
    bool IndexLinksTo(const std::vector<std::string>& parts, int number);
    /// Gives the part the place of the entry path `parts` in the held folder: its file in the first
    /// shared folder without that name, then its index as a link to that folder. 0 and *shared set,
    /// or the errno of the step that failed with nothing left under any name.
    int SettleEntry(TPartFile& part, const std::vector<std::string>& parts, int* shared);
    /// Makes the link `index` in the held folder to shared folder `number`, over whatever link had
    /// that name; 0 or the errno.
    int LinkIndex(const std::string& index, int number);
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
    /// What the entries on the tmpfs take together, and the most they may (no bound on a disk base).
    int64 fTmpfsTotal = 0;
    int64 fTmpfsRoom = INT64_MAX;
    /// The disk base's work folder for entries the tmpfs has no room for; null on a disk base.
    std::unique_ptr<TWorkFolder> fSpill;
    std::set<std::string> fEvicted;
    /// Relative paths of the pinned entries.
    std::set<std::string> fPinned;
    /// Entries written since the folder was last removed.
    size_t fWritten = 0;
    /// The longest file name the instance's file system takes; 0 until the first Write asks.
    long fNameMax = 0;
    /// The folder HeldFolder keeps open, and its path relative to the instance folder; its shared
    /// folders opened so far, by number (-1 where not opened).
    int fHeldFd = -1;
    std::string fHeldName;
    std::vector<int> fHeldShared;
    /// The number of the shared folder to try first for a file name in an archive's folder, by the
    /// folder's path relative to the instance, "/" and the name: every entry of that name before it
    /// took an earlier one.
    std::unordered_map<std::string, int> fNextShared;
};
