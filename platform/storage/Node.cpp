/*
 * Keeps one open descriptor to a file, folder or link and serves its stat and typed attributes
 * through it. The SetTo forms open by path, entry or folder-relative path through open_node, then
 * hand descriptor and status to Adopt, which replaces the old state. Later calls check fCStatus
 * first and so report a failed set-up. Attribute values are read and written as whole extended
 * attributes, with the four-byte type code split off or put in front in memory. GetNextAttrName
 * walks a list captured at its first call, until RewindAttrs or a new set-up drops it.
 */
#include <storage/Node.h>

#include <storage/Directory.h>
#include <storage/Entry.h>
#include <storage/entry_ref.h>
#include <storage/path_walk.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace storage_private;

namespace {

constexpr char kAttrPrefix[] = "user.";
constexpr size_t kAttrPrefixLength = sizeof(kAttrPrefix) - 1;
constexpr size_t kTypeLength = 4;
// O_NONBLOCK so that a node on a FIFO or device opens at once; a node never reads data.
constexpr int kNodeFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

status_t attr_key(const char* name, std::string* key) {
    if (name == nullptr || name[0] == '\0')
        return B_BAD_VALUE;
    size_t length = strlen(name);
    if (length + kAttrPrefixLength >= B_ATTR_NAME_LENGTH)
        return B_NAME_TOO_LONG;
    *key = std::string(kAttrPrefix) + name;
    return B_OK;
}

// Reads a value whose size is first asked for: get(nullptr, 0) answers the size, get(buffer, size)
// fills the buffer. A value that grows between the two calls is asked for again.
template <typename Get> status_t read_sized(std::vector<char>* value, Get get) {
    for (;;) {
        ssize_t size = get(nullptr, 0);
        if (size < 0)
            return status_from_errno(errno);
        value->resize(size_t(size));
        ssize_t got = get(value->data(), value->size());
        if (got >= 0) {
            // The value may have shrunk since its size was asked for; this drops the unused tail.
            value->resize(size_t(got));
            return B_OK;
        }
        if (errno != ERANGE)
            return status_from_errno(errno);
    }
}

status_t read_raw(int fd, const std::string& key, std::vector<char>* value) {
    return read_sized(value,
                      [&](char* buffer, size_t size) { return fgetxattr(fd, key.c_str(), buffer, size); });
}

// Reads the attribute called name with its leading type code; B_BAD_DATA when it has none.
status_t read_typed(int fd, const char* name, std::vector<char>* raw) {
    std::string key;
    status_t status = attr_key(name, &key);
    if (status == B_OK)
        status = read_raw(fd, key, raw);
    // Guarantees four bytes to decode_type and keeps raw.size() - kTypeLength from wrapping in the
    // callers.
    if (status == B_OK && raw->size() < kTypeLength)
        return B_BAD_DATA;
    return status;
}

status_t list_raw(int fd, std::vector<std::string>* names) {
    std::vector<char> list;
    status_t status =
        read_sized(&list, [&](char* buffer, size_t size) { return flistxattr(fd, buffer, size); });
    if (status != B_OK)
        return status;
    names->clear();
    size_t start = 0;
    while (start < list.size()) {
        size_t end = start;
        while (end < list.size() && list[end] != '\0')
            end++;
        std::string key(list.data() + start, end - start);
        // The kernel lists names one after another, each ended by a NUL, and not just those of one
        // namespace. "security.x" is skipped, "user.note" is kept with its prefix, and a bare
        // "user." is dropped by the size test since no name would remain.
        if (key.size() > kAttrPrefixLength && key.compare(0, kAttrPrefixLength, kAttrPrefix) == 0)
            names->push_back(key);
        start = end + 1;
    }
    return B_OK;
}

type_code decode_type(const std::vector<char>& raw) {
    // The uint8 cast stops a byte of 0x80 or more from being sign-extended over the others. The
    // bytes 43 53 54 52 give 0x43535452, 'CSTR'.
    return (uint32(uint8(raw[0])) << 24) | (uint32(uint8(raw[1])) << 16) | (uint32(uint8(raw[2])) << 8) |
           uint32(uint8(raw[3]));
}

void encode_type(type_code type, char* out) {
    out[0] = char(type >> 24);
    out[1] = char(type >> 16);
    out[2] = char(type >> 8);
    out[3] = char(type);
}

// Nodes may stand for links or unreadable files: those still answer stat through an O_PATH descriptor.
// open(flags, fd) is the set-up form's own open call.
template <typename Open> status_t open_node(Open open, int* fd) {
    // The first open fails on a link when O_NOFOLLOW is set, and on a file without read
    // permission. An O_PATH descriptor needs no read permission on the file itself, but the kernel
    // refuses attribute calls and fsync on it, so such a node can have B_OK from InitCheck while
    // those calls fail.
    status_t status = open(kNodeFlags, fd);
    if (status == B_LINK_LIMIT || status == B_PERMISSION_DENIED)
        status = open(O_PATH | O_CLOEXEC, fd);
    return status;
}

} // namespace

BNode::BNode() : fFd(-1), fCStatus(B_NO_INIT), fAttrIndex(0), fAttrsListed(false) {}

BNode::BNode(const entry_ref* ref) : BNode() {
    SetTo(ref);
}

BNode::BNode(const BEntry* entry) : BNode() {
    SetTo(entry);
}

BNode::BNode(const char* path) : BNode() {
    SetTo(path);
}

BNode::BNode(const BDirectory* dir, const char* path) : BNode() {
    SetTo(dir, path);
}

// Delegating to BNode() first sets fFd to -1, so the Adopt call inside operator= finds no stray
// descriptor value to close.
BNode::BNode(const BNode& node) : BNode() {
    *this = node;
}

BNode::~BNode() {
    Unset();
}

BNode& BNode::operator=(const BNode& node) {
    if (this == &node)
        return *this;
    if (node.fFd < 0) {
        Adopt(-1, node.fCStatus);
        return *this;
    }
    // The copy gets a descriptor of its own, so either node can be unset or destroyed without
    // closing the other's. Its attribute listing starts afresh because Adopt clears it.
    int fd = fcntl(node.fFd, F_DUPFD_CLOEXEC, 0);
    Adopt(fd, fd < 0 ? status_from_errno(errno) : B_OK);
    return *this;
}

bool BNode::operator==(const BNode& node) const {
    // Two nodes without a descriptor are equal whatever their statuses; one with and one without
    // are not.
    if (fFd < 0 || node.fFd < 0)
        return fFd < 0 && node.fFd < 0;
    struct stat a, b;
    if (fstat(fFd, &a) != 0 || fstat(node.fFd, &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

status_t BNode::InitCheck() const {
    return fCStatus;
}

status_t BNode::GetStat(struct stat* st) const {
    if (fCStatus != B_OK)
        return fCStatus;
    if (st == nullptr)
        return B_BAD_VALUE;
    if (fstat(fFd, st) != 0)
        return status_from_errno(errno);
    return B_OK;
}

status_t BNode::SetTo(const entry_ref* ref) {
    if (ref == nullptr || ref->name == nullptr || ref->directory_path.empty()) {
        Adopt(-1, B_BAD_VALUE);
        return B_BAD_VALUE;
    }
    std::string path = ref->path();
    return SetTo(path.c_str());
}

status_t BNode::SetTo(const BEntry* entry) {
    int fd = -1;
    status_t status = open_node([&](int flags, int* out) { return OpenEntry(entry, flags, out); }, &fd);
    Adopt(fd, status);
    return status;
}

status_t BNode::SetTo(const char* path) {
    int fd = -1;
    status_t status = open_node([&](int flags, int* out) { return OpenPath(path, flags, out); }, &fd);
    Adopt(fd, status);
    return status;
}

status_t BNode::SetTo(const BDirectory* dir, const char* path) {
    int fd = -1;
    status_t status = open_node([&](int flags, int* out) { return OpenBeneath(dir, path, flags, out); }, &fd);
    Adopt(fd, status);
    return status;
}

void BNode::Unset() {
    Adopt(-1, B_NO_INIT);
}

status_t BNode::Sync() {
    if (fCStatus != B_OK)
        return fCStatus;
    if (fsync(fFd) != 0)
        return status_from_errno(errno);
    return B_OK;
}

status_t BNode::OpenPath(const char* path, int flags, int* fd) {
    *fd = -1;
    if (path == nullptr || path[0] == '\0')
        return B_BAD_VALUE;
    *fd = open(path, flags, 0666);
    return *fd < 0 ? status_from_errno(errno) : B_OK;
}

status_t BNode::OpenBeneath(const BDirectory* dir, const char* path, int flags, int* fd,
                            std::string* resolved) {
    *fd = -1;
    if (dir == nullptr || dir->InitCheck() != B_OK)
        return B_BAD_VALUE;
    int parentFd = -1;
    std::string parentPath, leaf;
    bool isSelf = false;
    // The walk yields a descriptor for the folder holding the last component, which this method
    // closes after use. With isSelf set, "." is opened so that the folder itself is the target.
    status_t status = open_parent_beneath(dir->fFd, dir->fPath, path, &parentFd, &parentPath, &leaf, &isSelf);
    if (status != B_OK)
        return status;
    *fd = openat(parentFd, isSelf ? "." : leaf.c_str(), flags | O_NOFOLLOW, 0666);
    // errno is turned into a status before close_fd runs, since closing the folder could overwrite
    // it.
    status = *fd < 0 ? status_from_errno(errno) : B_OK;
    close_fd(parentFd);
    if (status == B_OK && resolved != nullptr)
        *resolved = join_path(parentPath, leaf);
    return status;
}

status_t BNode::OpenEntry(const BEntry* entry, int flags, int* fd, std::string* resolved, bool follow) {
    *fd = -1;
    if (entry == nullptr || entry->InitCheck() != B_OK)
        return B_BAD_VALUE;
    *fd = openat(entry->fDirFd, entry->fName.c_str(), follow ? flags : flags | O_NOFOLLOW, 0666);
    if (*fd < 0)
        return status_from_errno(errno);
    if (resolved != nullptr)
        *resolved = entry->FullPath();
    return B_OK;
}

void BNode::Adopt(int fd, status_t status) {
    close_fd(fFd);
    fFd = fd;
    // Keeps the pairing the other methods rely on: B_OK goes with a descriptor of 0 or more. A
    // negative fd never ends up as B_OK, even if the caller passed that status; B_ERROR is stored
    // then.
    fCStatus = fd >= 0 ? B_OK : (status == B_OK ? B_ERROR : status);
    fAttrNames.clear();
    fAttrIndex = 0;
    fAttrsListed = false;
}

ssize_t BNode::ReadAttr(const char* name, type_code, off_t offset, void* buffer, size_t size) const {
    if (fCStatus != B_OK)
        return fCStatus;
    if (offset < 0 || (buffer == nullptr && size > 0))
        return B_BAD_VALUE;
    std::vector<char> raw;
    status_t status = read_typed(fFd, name, &raw);
    if (status != B_OK)
        return status;
    size_t length = raw.size() - kTypeLength;
    // Must come before the subtraction below, which would wrap for an offset past the end. With
    // "hello" stored (9 bytes, length 5), offset 3 and size 10 give count = min(10, 2) = 2, copied
    // from raw byte 7; offset 5 gives 0.
    if (uint64(offset) >= length)
        return 0;
    size_t count = std::min(size, length - size_t(offset));
    memcpy(buffer, raw.data() + kTypeLength + offset, count);
    return ssize_t(count);
}

ssize_t BNode::WriteAttr(const char* name, type_code type, off_t offset, const void* buffer, size_t size) {
    if (fCStatus != B_OK)
        return fCStatus;
    if (offset < 0 || (buffer == nullptr && size > 0) || size > size_t(SSIZE_MAX))
        return B_BAD_VALUE;
    std::string key;
    status_t status = attr_key(name, &key);
    if (status != B_OK)
        return status;
    std::vector<char> raw;
    // The kernel replaces an extended attribute whole, so a write further in first needs the
    // stored bytes in memory. At offset 0 they are not read, so no tail of a longer old value
    // survives.
    if (offset > 0) {
        status = read_raw(fFd, key, &raw);
        if (status == B_ENTRY_NOT_FOUND || raw.size() < kTypeLength)
            raw.assign(kTypeLength, 0);
        else if (status != B_OK)
            return status;
    } else {
        raw.assign(kTypeLength, 0);
    }
    size_t end = kTypeLength + size_t(offset) + size;
    // Only grows the value, so with an offset above 0 the bytes after the written range stay.
    // Writing "xy" at offset 6 over "abc" gives end = 4 + 6 + 2 = 12; the 7 stored bytes become 12
    // and the value reads "abc", three zeros, "xy".
    if (raw.size() < end)
        raw.resize(end, 0);
    encode_type(type, raw.data());
    if (size > 0)
        memcpy(raw.data() + kTypeLength + offset, buffer, size);
    if (fsetxattr(fFd, key.c_str(), raw.data(), raw.size(), 0) != 0)
        return status_from_errno(errno);
    return ssize_t(size);
}

status_t BNode::RemoveAttr(const char* name) {
    if (fCStatus != B_OK)
        return fCStatus;
    std::string key;
    status_t status = attr_key(name, &key);
    if (status != B_OK)
        return status;
    if (fremovexattr(fFd, key.c_str()) != 0)
        return status_from_errno(errno);
    return B_OK;
}

status_t BNode::GetAttrInfo(const char* name, attr_info* info) const {
    if (fCStatus != B_OK)
        return fCStatus;
    if (info == nullptr)
        return B_BAD_VALUE;
    std::vector<char> raw;
    status_t status = read_typed(fFd, name, &raw);
    if (status != B_OK)
        return status;
    info->type = decode_type(raw);
    info->size = off_t(raw.size() - kTypeLength);
    return B_OK;
}

status_t BNode::GetNextAttrName(char* buffer) {
    if (fCStatus != B_OK)
        return fCStatus;
    if (buffer == nullptr)
        return B_BAD_VALUE;
    if (!fAttrsListed) {
        // A listing failure leaves fAttrsListed false, so the next call tries again.
        status_t status = list_raw(fFd, &fAttrNames);
        if (status != B_OK)
            return status;
        fAttrsListed = true;
        fAttrIndex = 0;
    }
    // The kernel's name limit keeps every name within B_ATTR_NAME_LENGTH once the prefix is gone.
    if (fAttrIndex >= fAttrNames.size())
        return B_ENTRY_NOT_FOUND;
    const std::string& key = fAttrNames[fAttrIndex++];
    // The + 1 copies the NUL as well: "user.abc" has 8 bytes, so 8 - 5 + 1 = 4 go to buffer.
    memcpy(buffer, key.c_str() + kAttrPrefixLength, key.size() - kAttrPrefixLength + 1);
    return B_OK;
}

status_t BNode::RewindAttrs() {
    if (fCStatus != B_OK)
        return fCStatus;
    fAttrsListed = false;
    fAttrNames.clear();
    fAttrIndex = 0;
    return B_OK;
}
