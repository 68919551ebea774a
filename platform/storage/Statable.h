#pragma once
/// BStatable: the questions every node and entry answers from its stat record.

#include <support/SupportDefs.h>

#include <sys/stat.h>

struct node_ref;

class BStatable {
public:
    virtual ~BStatable();

    /// Fills *st for the object itself; an entry that is a link reports the link, not its target.
    virtual status_t GetStat(struct stat* st) const = 0;

    bool IsFile() const;
    bool IsDirectory() const;
    bool IsSymLink() const;

    status_t GetNodeRef(node_ref* ref) const;
    status_t GetOwner(uid_t* owner) const;
    status_t GetGroup(gid_t* group) const;
    status_t GetPermissions(mode_t* permissions) const;
    /// Size in bytes of the node's data.
    virtual status_t GetSize(off_t* size) const;
    status_t GetModificationTime(time_t* mtime) const;
};
