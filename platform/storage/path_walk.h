#pragma once
// Private to the Storage Kit: path cleaning, the no-follow walk beneath a folder descriptor and
// entry_refs of opened folders.

#include <support/SupportDefs.h>

#include <string>

struct entry_ref;

namespace storage_private {

/// Makes path absolute against the working folder and cleans it lexically ("." and doubled "/"
/// dropped, ".." removing the component before it). B_BAD_VALUE for a null or empty path.
status_t normalize_path(const char* path, std::string* out);

/// Joins a clean absolute folder path and a leaf name.
std::string join_path(const std::string& dir, const std::string& leaf);

/// Splits a clean absolute path into its folder and leaf; "/" gives "/" and ".".
void split_path(const std::string& path, std::string* dir, std::string* leaf);

/// Checks that path is relative and holds no ".." component and splits it into components
/// ("." and empty components dropped). B_BAD_VALUE otherwise.
status_t relative_components(const char* path, std::string* dirPart, std::string* leaf, bool* isSelf);

/// Opens the folder that holds the last component of a relative path beneath dirFd, walking each
/// folder component with O_NOFOLLOW, so that no link is ever followed. *parentFd is an O_PATH
/// folder descriptor the caller closes; *parentPath is dirPath joined with the folders walked;
/// *leaf is the last component. *isSelf is true (and *leaf empty) when path names dirFd's folder
/// itself ("." or "").
status_t open_parent_beneath(int dirFd, const std::string& dirPath, const char* path, int* parentFd,
                             std::string* parentPath, std::string* leaf, bool* isSelf);

/// Fills *ref for the entry called name in the folder that dirFd has open at dirPath; *ref is left
/// alone on failure.
status_t make_ref(int dirFd, const std::string& dirPath, const char* name, entry_ref* ref);

/// close() that keeps errno.
void close_fd(int fd);

} // namespace storage_private
