#pragma once
/// TGzipStream: a gzip file inflated with zlib, read in order, its check values tested.

#include <support/DataIO.h>

#include <memory>
#include <string>

/// Inflates the gzip members of a source one after another, so that libarchive reads the plain
/// stream. Unlike libarchive's own gzip filter it tests each member's CRC-32 and length against its
/// trailer, and it hands out every byte before a cut or a failed check before it reports either: a
/// partial download still yields the entries it holds whole.
///
/// Bytes after the last member that do not start another member (padding, trailing garbage) end the
/// stream, as gzip itself ignores them.
class TGzipStream {
public:
    TGzipStream();
    ~TGzipStream();
    TGzipStream(const TGzipStream&) = delete;
    TGzipStream& operator=(const TGzipStream&) = delete;

    /// Starts over at `start` of the source that the next reads are given.
    status_t Reset(off_t start);

    /// Up to size plain bytes into buffer from source; 0 once the stream has ended whole; -1 on a
    /// failure (Failure() says which), reported only once the bytes before it were handed out.
    ssize_t Read(BPositionIO* source, void* buffer, size_t size);

    /// Whether the last member ended and its check values held: the whole stream was read and is good.
    bool EndedWhole() const { return fEnded && fFailure.empty(); }

    /// Plain bytes handed out since Reset.
    int64 Produced() const { return fProduced; }

    /// Why reading failed: "truncated ..." for a cut stream, else damage ("... CRC-32 does not match
    /// ..."); empty while nothing failed.
    const std::string& Failure() const { return fFailure; }

private:
    /// Reads more input; false at the source's end or on a read error.
    bool Fill(BPositionIO* source);
    /// After a member: whether another one follows (its magic is there), and starts it when so.
    bool NextMember(BPositionIO* source);

    struct State;
    std::unique_ptr<State> fState;
    off_t fInPosition = 0;
    bool fEnded = false;
    int64 fProduced = 0;
    std::string fFailure;
};
