#pragma once
/// BNode: the data-independent part of a file, folder or link: its stat and its attributes.
///
/// Attributes live in Linux extended attributes of the "user." namespace: attribute "name" is the
/// extended attribute "user.name", whose value is the attribute's type code (4 bytes, most
/// significant byte first, so 'CSTR' reads as "CSTR") followed by the attribute's bytes. Keeping the
/// type inside the value means any copy that preserves extended attributes (cp --preserve=xattr,
/// tar --xattrs, rsync -X) keeps the type too. Names are limited to B_ATTR_NAME_LENGTH - 6 bytes,
/// because the kernel counts the "user." prefix against its 255-byte limit.
///
/// A node set from a BEntry, or from a BDirectory plus a relative path, never follows a final link:
/// a node for a link entry opens the link itself (stat only; Linux keeps no user attributes on
/// links). Plain paths and entry_refs follow links, as the platform does; so does BFile set from a
/// BEntry (see File.h).

#include <storage/Statable.h>
#include <storage/StorageDefs.h>

#include <string>
#include <vector>

class BDirectory;
class BEntry;
struct entry_ref;

/// Names a node by device and inode.
struct node_ref {
    node_ref() : device(-1), node(ino_t(-1)) {}
    node_ref(dev_t device, ino_t node) : device(device), node(node) {}
    bool operator==(const node_ref& other) const { return device == other.device && node == other.node; }
    bool operator!=(const node_ref& other) const { return !(*this == other); }

    dev_t device;
    ino_t node;
};

/// Type and size (in bytes, without the stored type code) of one attribute.
struct attr_info {
    uint32 type;
    off_t size;
};

class BNode : public BStatable {
public:
    BNode();
    BNode(const entry_ref* ref);
    BNode(const BEntry* entry);
    BNode(const char* path);
    BNode(const BDirectory* dir, const char* path);
    BNode(const BNode& node);
    ~BNode() override;

    BNode& operator=(const BNode& node);
    /// Same device and inode.
    bool operator==(const BNode& node) const;
    bool operator!=(const BNode& node) const { return !(*this == node); }

    /// B_OK, B_NO_INIT when unset, or the error of the last SetTo.
    status_t InitCheck() const;
    status_t GetStat(struct stat* st) const override;

    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const BEntry* entry);
    status_t SetTo(const char* path);
    /// path resolved beneath dir without following any link (see BEntry).
    status_t SetTo(const BDirectory* dir, const char* path);
    /// Closes the node; InitCheck is then B_NO_INIT.
    void Unset();
    /// Flushes the node's data and attributes to the disk.
    status_t Sync();

    /// Reads up to size bytes of the attribute's value from offset on. Returns the byte count
    /// (0 at or past the end) or B_ENTRY_NOT_FOUND when there is no such attribute. type is not
    /// checked, as on the platform.
    ssize_t ReadAttr(const char* name, type_code type, off_t offset, void* buffer, size_t size) const;
    /// Writes size bytes at offset and sets the type. Offset 0 replaces the whole value; a larger
    /// offset keeps the bytes before it (a gap is filled with zeros). Returns size or an error.
    ssize_t WriteAttr(const char* name, type_code type, off_t offset, const void* buffer, size_t size);
    status_t RemoveAttr(const char* name);
    status_t GetAttrInfo(const char* name, attr_info* info) const;
    /// The next attribute name (buffer must hold B_ATTR_NAME_LENGTH bytes); B_ENTRY_NOT_FOUND after
    /// the last. The names are those present at the first call after SetTo or RewindAttrs.
    status_t GetNextAttrName(char* buffer);
    status_t RewindAttrs();

protected:
    /// Opens through the right call for the set-up form into *fd; derived classes choose the flags.
    static status_t OpenPath(const char* path, int flags, int* fd);
    /// The final component is opened with O_NOFOLLOW; *resolved (when not null) gets its path.
    static status_t OpenBeneath(const BDirectory* dir, const char* path, int flags, int* fd,
                                std::string* resolved = nullptr);
    /// Opens the entry through its folder descriptor, with O_NOFOLLOW unless follow is set;
    /// *resolved (when not null) gets its path.
    static status_t OpenEntry(const BEntry* entry, int flags, int* fd, std::string* resolved = nullptr,
                              bool follow = false);
    /// Closes what is open and takes ownership of fd; a negative fd leaves the node failed with status.
    void Adopt(int fd, status_t status);
    /// The descriptor of the opened node, -1 when unset.
    int Descriptor() const { return fFd; }

private:
    friend status_t copy_attributes(const BNode* source, BNode* target);

    int fFd;
    status_t fCStatus;
    std::vector<std::string> fAttrNames;
    size_t fAttrIndex;
    bool fAttrsListed;
};
