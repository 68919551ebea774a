#pragma once
/// TKeptEntries: the data of entries read past on the way to another, kept in an unnamed temporary
/// file so that asking for one of them later costs no new pass over a compressed archive.

#include <support/DataIO.h>

#include <algorithm>
#include <functional>
#include <list>
#include <map>

/// Entries by index, each as a region of one unnamed file (O_TMPFILE in the temporary folder, or a
/// memfd where that cannot be made), so that memory stays flat whatever is kept. The regions together
/// stay within a budget and within what the file system's free space allows: the oldest entry goes
/// first to make room, an entry that cannot fit is not kept. The file goes with the object.
///
/// Not thread-safe: its owner serialises the calls.
class TKeptEntries {
public:
    static constexpr off_t kDefaultBudget = off_t(256) << 20;
    /// Free space left to everyone else on the temporary folder's file system.
    static constexpr off_t kFreeSpaceReserve = off_t(64) << 20;

    /// A budget of 0 keeps nothing, and makes no file.
    explicit TKeptEntries(off_t budget = kDefaultBudget) : fBudget(budget) {}
    ~TKeptEntries();
    TKeptEntries(const TKeptEntries&) = delete;
    TKeptEntries& operator=(const TKeptEntries&) = delete;

    /// Writes entry index's size bytes through fill, which gets a stream to write them to; the entry is
    /// kept only when fill succeeds and wrote exactly size bytes. B_OK when kept; B_NO_MEMORY when it
    /// cannot be (beyond the budget, or the free space, or no file) and fill was not called; fill's
    /// status when it fails, with *keepingFailed telling whether the kept copy's own writes failed
    /// rather than what fill reads from.
    status_t Keep(int32 index, off_t size, const std::function<status_t(BDataIO*)>& fill,
                  bool* keepingFailed);

    bool Has(int32 index) const { return fEntries.contains(index); }
    /// The kept size of entry index, or -1.
    off_t SizeOf(int32 index) const;

    /// Copies entry index to destination. B_ENTRY_NOT_FOUND when it is not kept; when the kept copy
    /// cannot be read, the entry is dropped and B_IO_ERROR returned. An entry served counts as the
    /// oldest from then on: it is seldom asked for twice.
    status_t CopyTo(int32 index, BDataIO* destination);

    /// Drops every entry and gives the file's space back.
    void Clear();

    /// Bytes the kept entries take.
    off_t Used() const { return fUsed; }
    /// Bytes that may still be kept before the oldest entries have to go.
    off_t Room() const { return std::max<off_t>(fBudget - (fPunches ? fUsed : fEnd), 0); }

private:
    struct Region {
        off_t offset;
        off_t size;
        /// Its place in fOrder: a search of the order per entry served made a walk back and forth
        /// through thousands of kept entries quadratic.
        std::list<int32>::iterator order;
    };

    bool OpenFile();
    /// Drops the oldest entry; false when there is none.
    bool DropOldest();
    void Drop(std::map<int32, Region>::iterator entry);
    off_t FreeSpace() const;

    const off_t fBudget;
    int fFd = -1;
    // Where the next entry is written; the file only grows until it is empty again.
    off_t fEnd = 0;
    off_t fUsed = 0;
    // Whether dropped regions give their space back (hole punching); else the file's length counts.
    bool fPunches = true;
    std::map<int32, Region> fEntries;
    // Oldest first.
    std::list<int32> fOrder;
};
