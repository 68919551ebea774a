#pragma once
/// BEntryList: something that hands out entries one after another.

#include <support/SupportDefs.h>

#include <climits>
#include <dirent.h>

class BEntry;
struct entry_ref;

class BEntryList {
public:
    virtual ~BEntryList();

    /// The next entry; B_ENTRY_NOT_FOUND after the last one.
    virtual status_t GetNextEntry(BEntry* entry, bool traverse = false) = 0;
    virtual status_t GetNextRef(entry_ref* ref) = 0;
    /// Fills buffer with up to count records; returns how many, 0 after the last one.
    virtual int32 GetNextDirents(struct dirent* buffer, size_t length, int32 count = INT_MAX) = 0;
    virtual status_t Rewind() = 0;
    virtual int32 CountEntries() = 0;
};
