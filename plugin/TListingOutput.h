#pragma once
/// The destination of a list request: it takes no data, and it is the listing's stop point.

#include <support/DataIO.h>

#include <functional>

/// A translator that lists writes nothing to its destination but a write of no bytes at its stop
/// points; that write answers B_CANCELED once `stopped` is true, so that a listing ends within moments
/// of a stop request instead of reading the archive to its end.
class TListingOutput : public BPositionIO {
public:
    explicit TListingOutput(std::function<bool()> stopped) : fShouldStop(std::move(stopped)) {}

    /// Nothing to read.
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    /// B_CANCELED once stopped; 0 for a write of nothing, B_NOT_ALLOWED for any data.
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override;

private:
    std::function<bool()> fShouldStop;
};
