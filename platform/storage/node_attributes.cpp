/*
 * Copies extended attributes from one open node to another, one at a time, each value held in
 * memory between reading and writing. Names come from a copy of the source node, values from the
 * source's own descriptor.
 */
#include <storage/node_attributes.h>

#include <storage/Node.h>

#include <cerrno>
#include <sys/xattr.h>
#include <vector>

status_t copy_attributes(const BNode* source, BNode* target) {
    if (source == nullptr || target == nullptr)
        return B_BAD_VALUE;
    if (source->InitCheck() != B_OK)
        return source->InitCheck();
    if (target->InitCheck() != B_OK)
        return target->InitCheck();
    // The stored values already carry their type codes, so copying them byte for byte keeps the types.
    BNode lister(*source);
    char name[B_ATTR_NAME_LENGTH];
    status_t status;
    while ((status = lister.GetNextAttrName(name)) == B_OK) {
        std::string key = std::string("user.") + name;
        std::vector<char> value;
        // The size is asked first and the value read second, so a value that grows in between
        // fails with ERANGE and the loop asks again.
        for (;;) {
            ssize_t size = fgetxattr(source->fFd, key.c_str(), nullptr, 0);
            if (size < 0) {
                if (errno == ENODATA)
                    break; // removed since the listing
                return status_from_errno(errno);
            }
            value.resize(size_t(size));
            ssize_t got = fgetxattr(source->fFd, key.c_str(), value.data(), value.size());
            if (got >= 0) {
                value.resize(size_t(got));
                if (fsetxattr(target->fFd, key.c_str(), value.data(), value.size(), 0) != 0)
                    return status_from_errno(errno);
                break;
            }
            if (errno != ERANGE)
                return status_from_errno(errno);
        }
    }
    // Running out of names is the normal end of the listing, so it becomes B_OK.
    return status == B_ENTRY_NOT_FOUND ? B_OK : status;
}
