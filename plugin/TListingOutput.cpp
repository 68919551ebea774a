#include <plugin/TListingOutput.h>

#include <cxxabi.h>
#include <new>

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
    // Nothing of the add-on's may throw into the translator that called.
    status_t taken = B_ERROR;
    try {
        taken = fTake(record[0], std::string_view(record + 1, size - 1));
    } catch (abi::__forced_unwind&) {
        throw; // kill_thread unwinds the stack; that must go on
    } catch (const std::bad_alloc&) {
        taken = B_NO_MEMORY;
    } catch (...) {
        taken = B_ERROR;
    }
    return taken == B_OK ? ssize_t(size) : ssize_t(taken);
}

off_t TListingOutput::Seek(off_t, uint32) {
    return 0;
}

off_t TListingOutput::Position() const {
    return 0;
}
