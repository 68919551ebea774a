/*
 * Builds and compares the identities that show whether two streams read the same unchanged file
 * from the same place.
 */
#include <translators/common/file_identity.h>

#include <translators/common/TVolumeStream.h>

#include <storage/Node.h>

#include <sys/stat.h>

bool FileIdentity::operator==(const FileIdentity& other) const {
    return SameFile(other) && size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && start == other.start;
}

// A volume set is asked first and answers for itself; any other source must be a node for a
// regular file. On that second path, identity is left untouched when the answer is false.
bool file_identity(BPositionIO* source, off_t start, FileIdentity* identity) {
    if (auto* set = dynamic_cast<TVolumeStream*>(source))
        return set->Identity(start, identity);
    auto* node = dynamic_cast<BNode*>(source);
    struct stat st;
    if (node == nullptr || node->GetStat(&st) != B_OK || !S_ISREG(st.st_mode))
        return false;
    identity->device = st.st_dev;
    identity->inode = st.st_ino;
    identity->size = st.st_size;
    identity->modified = st.st_mtim;
    identity->start = start;
    return true;
}
