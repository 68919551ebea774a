#pragma once
/// The destination of a list request: it takes a streamed listing's records, and it is the listing's
/// stop point.

#include <support/DataIO.h>

#include <functional>
#include <string_view>

/// A translator that lists writes a write of no bytes at its stop points, and, asked to stream, one
/// record per write (a kind byte and its text); each write answers B_CANCELED once `stopped` is true,
/// so that a listing ends within moments of a stop request instead of reading the archive to its end.
class TListingOutput : public BPositionIO {
public:
    /// take gets every record's kind and text; its B_OK accepts the record, anything else refuses it.
    /// Without take, any data is refused.
    using TTake = std::function<status_t(char kind, std::string_view text)>;

    explicit TListingOutput(std::function<bool()> stopped, TTake take = {})
        : fShouldStop(std::move(stopped)), fTake(std::move(take)) {}

    /// Nothing to read.
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    /// B_CANCELED once stopped; 0 for a write of nothing; a record's size once take accepted it, else
    /// take's refusal (B_NOT_ALLOWED without take).
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override;

private:
    std::function<bool()> fShouldStop;
    TTake fTake;
};
