/*
 * Confines a file's reads to an end offset, while positions stay those of the whole file, not
 * relative to the start. Read goes through ReadAt, so both obey the same end.
 */
#include <plugin/TArchiveWindow.h>

#include <algorithm>

TArchiveWindow::TArchiveWindow(const char* path, off_t start, off_t end)
    : BFile(path, B_READ_ONLY), fStart(start), fEnd(end) {
    if (InitCheck() == B_OK)
        BFile::Seek(start, SEEK_SET);
}

ssize_t TArchiveWindow::Read(void* buffer, size_t size) {
    const off_t position = Position();
    const ssize_t got = ReadAt(position, buffer, size);
    if (got > 0)
        Seek(position + got, SEEK_SET);
    return got;
}

ssize_t TArchiveWindow::ReadAt(off_t position, void* buffer, size_t size) {
    if (fEnd >= 0 && position >= fEnd)
        return 0;
    // With an end of 300, a read of 100 bytes at 250 is cut to 50.
    if (fEnd >= 0)
        size = size_t(std::min<off_t>(off_t(size), fEnd - position));
    return BFile::ReadAt(position, buffer, size);
}

off_t TArchiveWindow::Seek(off_t position, uint32 seekMode) {
    if (seekMode == SEEK_END && fEnd >= 0)
        return BFile::Seek(fEnd + position, SEEK_SET);
    return BFile::Seek(position, seekMode);
}

// Reports the end offset, not the part's length, to agree with SEEK_END.
status_t TArchiveWindow::GetSize(off_t* size) const {
    if (fEnd < 0)
        return BFile::GetSize(size);
    *size = fEnd;
    return B_OK;
}
