#pragma once
/// A file read as the part of it that an archive inside it takes, so that an archive stored as it is
/// inside another is read where it lies instead of being extracted first.

#include <storage/File.h>

/// The file at a path, from `start` (where the stream stands at first: translators read a source from
/// its position on) to `end`, where it seems to end; with no end, the whole file from `start`. Being a
/// file, it tells the translators the file's identity, and they key what they keep by it and `start`.
class TArchiveWindow : public BFile {
public:
    TArchiveWindow(const char* path, off_t start = 0, off_t end = -1);

    /// Where the part begins in the file.
    off_t Start() const { return fStart; }
    /// Where it ends; -1 for the file's end.
    off_t End() const { return fEnd; }

    ssize_t Read(void* buffer, size_t size) override;
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    status_t GetSize(off_t* size) const override;

private:
    off_t fStart;
    off_t fEnd;
};
