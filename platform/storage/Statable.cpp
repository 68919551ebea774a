/*
 * Answers questions about a node by calling the virtual GetStat and picking one field from the
 * result. is_kind serves the yes-or-no tests and get_stat_part the getters. Nothing is cached, so
 * two calls may see different states.
 */
#include <storage/Statable.h>

#include <storage/Node.h>

namespace {

// A failed GetStat also gives false, so false does not prove the node is of another kind.
bool is_kind(const BStatable& node, mode_t kind) {
    struct stat st;
    // Kinds are values within the S_IFMT bits, not separate flags, so they are masked and compared
    // whole.
    return node.GetStat(&st) == B_OK && (st.st_mode & S_IFMT) == kind;
}

// Hands out one part of the node's stat, picked by pick; *out is left alone on failure.
template <typename T, typename Pick> status_t get_stat_part(const BStatable& node, T* out, Pick pick) {
    if (out == nullptr)
        return B_BAD_VALUE;
    struct stat st;
    status_t status = node.GetStat(&st);
    if (status == B_OK)
        *out = pick(st);
    return status;
}

} // namespace

BStatable::~BStatable() = default;

bool BStatable::IsFile() const {
    return is_kind(*this, S_IFREG);
}

bool BStatable::IsDirectory() const {
    return is_kind(*this, S_IFDIR);
}

bool BStatable::IsSymLink() const {
    return is_kind(*this, S_IFLNK);
}

status_t BStatable::GetNodeRef(node_ref* ref) const {
    return get_stat_part(*this, ref, [](const struct stat& st) { return node_ref(st.st_dev, st.st_ino); });
}

status_t BStatable::GetOwner(uid_t* owner) const {
    return get_stat_part(*this, owner, [](const struct stat& st) { return st.st_uid; });
}

status_t BStatable::GetGroup(gid_t* group) const {
    return get_stat_part(*this, group, [](const struct stat& st) { return st.st_gid; });
}

status_t BStatable::GetPermissions(mode_t* permissions) const {
    // Drops the kind bits and keeps the set-ID and sticky bits: 0100644 becomes 0644.
    return get_stat_part(*this, permissions, [](const struct stat& st) { return st.st_mode & 07777; });
}

status_t BStatable::GetSize(off_t* size) const {
    return get_stat_part(*this, size, [](const struct stat& st) { return st.st_size; });
}

status_t BStatable::GetModificationTime(time_t* mtime) const {
    return get_stat_part(*this, mtime, [](const struct stat& st) { return st.st_mtime; });
}
