#include <plugin/TListingOutput.h>

ssize_t TListingOutput::ReadAt(off_t, void*, size_t) {
    return B_NOT_ALLOWED;
}

ssize_t TListingOutput::WriteAt(off_t, const void*, size_t size) {
    if (fShouldStop && fShouldStop())
        return B_CANCELED;
    return size == 0 ? 0 : ssize_t(B_NOT_ALLOWED);
}

off_t TListingOutput::Seek(off_t, uint32) {
    return 0;
}

off_t TListingOutput::Position() const {
    return 0;
}
