#include <plugin/TListingOutput.h>

ssize_t TListingOutput::ReadAt(off_t, void*, size_t) {
    return B_NOT_ALLOWED;
}

ssize_t TListingOutput::WriteAt(off_t, const void* buffer, size_t size) {
    if (fShouldStop && fShouldStop())
        return B_CANCELED;
    if (size == 0)
        return 0;
    if (!fTake)
        return B_NOT_ALLOWED;
    const char* record = static_cast<const char*>(buffer);
    const status_t taken = fTake(record[0], std::string_view(record + 1, size - 1));
    return taken == B_OK ? ssize_t(size) : ssize_t(taken);
}

off_t TListingOutput::Seek(off_t, uint32) {
    return 0;
}

off_t TListingOutput::Position() const {
    return 0;
}
