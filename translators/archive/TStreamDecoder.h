#pragma once
/// TStreamDecoder: a compressed stream decoded by our own code for libarchive, so that a walk can
/// record where decoding may begin again (TStreamIndex) and a later read can begin there.

#include <translators/archive/TStreamIndex.h>
#include <translators/common/archive_formats.h>

#include <support/DataIO.h>

#include <memory>
#include <string>

/// Reads go through the source's ReadAt; the source may be swapped between calls (Rebind) for one that
/// reads the same bytes. Started from the beginning, a decoder checks every check the format has;
/// resumed at a point, it cannot check what covers data before the point (the walk that recorded the
/// point did).
class TStreamDecoder {
public:
    virtual ~TStreamDecoder() = default;

    /// Decodes the stream that begins at start in source from its beginning, recording into record
    /// when it is given.
    virtual status_t Start(BPositionIO* source, off_t start, TStreamIndex* record) = 0;

    /// Decodes from index's last point at or before out and hands out the bytes from out on. The index
    /// stays alive while the decoder uses it.
    virtual status_t Resume(BPositionIO* source, off_t start, std::shared_ptr<const TStreamIndex> index,
                            uint64 out) = 0;

    virtual void Rebind(BPositionIO* source) = 0;

    /// The next decoded bytes, valid until the next call; 0 at the end of the stream; B_IO_ERROR when
    /// the source fails, B_BAD_DATA when the stream is damaged or ends early (Error() tells which).
    virtual ssize_t Read(const void** buffer) = 0;

    /// Why the last call failed, or "".
    const std::string& Error() const { return fError; }

    /// Whether the stream has ended and every check held.
    bool EndedWhole() const { return fEnded && fFailure == B_OK; }

    /// Bytes decoded so far (from the stream's start, also when resumed).
    uint64 Produced() const { return fOut; }

    /// Reads on to the end of the stream, so that every check is made; B_OK when whole.
    status_t Finish() {
        const void* buffer = nullptr;
        ssize_t got;
        while ((got = Read(&buffer)) > 0) {
        }
        return got == 0 ? B_OK : status_t(got);
    }

protected:
    /// For Start: nothing failed, nothing decoded yet, points go to record (when given).
    void BeginStart(TStreamIndex* record) {
        ClearFailure();
        fEnded = false;
        fOut = fSkipTo = 0;
        fRecord = record;
        fIndex.reset();
    }
    /// For Resume: the index's point to begin at, kept alive with the index, with the bytes before
    /// out to be dropped; null (failed) when the index has no such point.
    const TStreamIndex::Point* BeginResume(std::shared_ptr<const TStreamIndex> index, uint64 out) {
        ClearFailure();
        fEnded = false;
        fRecord = nullptr;
        const TStreamIndex::Point* point = index != nullptr ? index->Before(out) : nullptr;
        if (point == nullptr) {
            Fail(B_BAD_VALUE, "no place to resume at");
            return nullptr;
        }
        fIndex = std::move(index);
        fOut = point->out;
        fSkipTo = out;
        return point;
    }
    /// Remembers a failure: every later Read gives it again.
    status_t Fail(status_t status, const std::string& text) {
        fFailure = status;
        fError = text;
        return status;
    }
    void ClearFailure() {
        fFailure = B_OK;
        fError.clear();
    }
    /// The input ended before the stream did: the source failed, or the stream is cut short, which
    /// truncated tells (it begins with "truncated").
    status_t InputEnded(bool sourceFailed, const char* truncated) {
        if (fFailure != B_OK)
            return fFailure;
        return sourceFailed ? Fail(B_IO_ERROR, "cannot read the archive") : Fail(B_BAD_DATA, truncated);
    }

    status_t fFailure = B_OK;
    /// The stream's end was read.
    bool fEnded = false;
    /// Counts made decoded bytes at begin. False when they all lie before the offset a resume asked
    /// for (the caller decodes on); else *buffer and *size give the bytes to hand out.
    bool HandOut(const void* begin, size_t made, const void** buffer, ssize_t* size) {
        fOut += made;
        if (fOut <= fSkipTo)
            return false;
        size_t dropped = fOut - made < fSkipTo ? size_t(fSkipTo - (fOut - made)) : 0;
        // No bytes is the end of the stream to libarchive.
        if (made == dropped)
            return false;
        *buffer = static_cast<const uint8*>(begin) + dropped;
        *size = ssize_t(made - dropped);
        return true;
    }

    /// Decoded bytes so far, from the stream's start.
    uint64 fOut = 0;
    /// Decoded bytes before this offset are dropped.
    uint64 fSkipTo = 0;
    /// Where a walk from the start records its points; null when resumed.
    TStreamIndex* fRecord = nullptr;
    /// The index a resume began from.
    std::shared_ptr<const TStreamIndex> fIndex;

private:
    std::string fError;
};

/// Our decoder for a stream sniffed as format (gzip, bzip2, xz), or null where libarchive's filter reads it.
std::unique_ptr<TStreamDecoder> make_stream_decoder(const ArchiveFormat* format);
