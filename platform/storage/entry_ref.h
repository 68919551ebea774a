#pragma once
/// entry_ref: names a file system entry by its folder and its leaf name.

#include <support/SupportDefs.h>

#include <string>

/// The platform identifies the folder by device and inode only. Linux cannot turn an inode back
/// into a path, so a ref also keeps the folder's absolute path; the path is what resolves the ref,
/// device and inode are what compare it.
struct entry_ref {
    entry_ref();
    entry_ref(dev_t device, ino_t directory, const char* name);
    entry_ref(const entry_ref& other);
    ~entry_ref();
    entry_ref& operator=(const entry_ref& other);

    status_t set_name(const char* name);

    bool operator==(const entry_ref& other) const;
    bool operator!=(const entry_ref& other) const { return !(*this == other); }

    /// The absolute path the ref stands for ("" when the ref is unset).
    std::string path() const;
    /// Sets the ref from an absolute path; the entry itself need not exist, its folder must.
    status_t set_path(const char* path);

    dev_t device;
    ino_t directory;
    char* name;
    /// Absolute path of the folder that holds the entry.
    std::string directory_path;
};
