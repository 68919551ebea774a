#pragma once
/// TInflater: a gzip stream inflated block by block for libarchive, from its start or from any point
/// of a TStreamIndex.

#include <translators/archive/TStreamDecoder.h>
#include <translators/archive/TStreamInput.h>

#include <support/DataIO.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

/// Inflates gzip members one after another (as gzip does, concatenated members are one stream; bytes
/// after the last member that do not start another are ignored). Read from the start, every member's
/// trailer is checked. Given an index to record, it leaves a point there every spacing of output.
/// Resumed at a point, it cannot check the trailer of the member it resumed in, whose start it never
/// saw; the walk that recorded the point checked it.
///
/// A walk that records an index (a listing's, which reads the whole stream) goes on inflating ahead on
/// a thread of its own once it has given its first bytes, at most a ring's worth ahead of the reader,
/// so that what the reader does with the bytes (libarchive's headers, the names and the posts)
/// overlaps inflating the next ones. Requests that read an entry or a few inflate on the reader's
/// thread: a kept reader is bound and unbound at every request, and handing a thread over at each
/// would cost more than a short entry gains. Bytes are handed out in order either way, and a failure
/// only after every byte before it.
///
/// Reads go through the source's ReadAt; the source may be swapped between calls (Rebind) for one
/// that reads the same bytes. Rebind stops the thread first, so that the old source is no longer read
/// once it returns.
class TInflater : public TStreamDecoder {
public:
    /// Bytes a recording walk inflates on the reader's thread before the rest is inflated ahead on
    /// another: small archives cost no thread. In a large file it hands over after its first bytes
    /// (what opening the archive reads), so that it is inflated ahead all along.
    static constexpr uint64 kThreadAfter = uint64(1) << 20;
    static constexpr uint64 kLargeThreadAfter = 64 * 1024;
    /// Compressed bytes from which a file counts as large.
    static constexpr off_t kLargeFile = 256 * 1024;

    TInflater();
    ~TInflater() override;
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;

    status_t Start(BPositionIO* source, off_t start, TStreamIndex* record) override;
    status_t Resume(BPositionIO* source, off_t start, std::shared_ptr<const TStreamIndex> index,
                    uint64 out) override;
    void Rebind(BPositionIO* source) override;
    ssize_t Read(const void** buffer) override;

private:
    /// How the inflating ended, told to the reader once it has every byte before it.
    struct Outcome {
        bool done = false;
        status_t failure = B_OK;
        std::string error;
    };
    /// A member's end: out bytes into the stream, and what its trailer says of the member's data.
    struct MemberEnd {
        uint64 out;
        uint32 crc;
        uint32 size;
    };

    void Reset();
    void End();
    void StopThread();
    void InflateAhead();
    /// Whether the producer may go on; under fLock.
    bool HasRoom() const;

    // The producer's side: whoever inflates (the reader's thread, or the one ahead) and nobody else.
    /// One inflate call into the ring's free room; false once the stream has ended or failed.
    bool Produce();
    /// Reads a member's header, as far as the deflate data.
    void ReadHeader(Outcome* outcome);
    /// Header bytes passed over, counted into the header's CRC; false when the input ends first.
    bool SkipHeaderBytes(size_t count, uLong* crc);
    bool SkipHeaderText(uLong* crc);
    /// After a member's deflate data, out bytes into the stream: reads its trailer and moves to the
    /// next member, or to the end.
    void NextMember(uint64 out, Outcome* outcome);
    static void Conclude(Outcome* outcome, status_t failure, const std::string& error);
    /// The input ended before the stream did: the source failed, or the stream is cut short.
    void InputCut(Outcome* outcome);
    void RecordPoint(uint64 out);
    // The reader's side.
    /// Tests a member's check values once its last byte is handed out; fails the stream when they fail.
    void EndMember(const MemberEnd& end);

    z_stream fStream = {};
    bool fOpen = false;
    TStreamInput fInput;
    // The next input is a member's header.
    bool fAtHeader = false;
    // Member ends found by the last inflate call, published with its bytes.
    std::vector<MemberEnd> fEnds;
    uint64 fLastPoint = 0;
    // Stream offset of the ring's head: every byte inflated so far.
    uint64 fMade = 0;
    // Bytes inflated since Start or Resume, which decides when the thread takes over.
    uint64 fMadeHere = 0;
    // UINT64_MAX: no thread.
    uint64 fThreadAfter = UINT64_MAX;

    // The output ring; its last kWindowSize bytes are zeroed at each start, since a point near the start
    // keeps history that was never written. The producer writes at fHead, the reader hands out from fTail;
    // the kWindowSize bytes before the head stay intact until the producer writes on, which is what a
    // recorded point keeps.
    std::unique_ptr<uint8[]> fRing;
    std::mutex fLock;
    // The producer waits for room (a step's, and few member ends unseen), the reader for bytes, an end
    // or the outcome; each side is woken only while the other waits.
    std::condition_variable fRoom;
    std::condition_variable fData;
    bool fWantsRoom = false;
    bool fWantsData = false;
    // Guarded by fLock while the thread runs.
    uint64 fHead = 0;
    uint64 fTail = 0;
    Outcome fOutcome;
    std::deque<MemberEnd> fMemberEnds;
    bool fStop = false;
    std::thread fThread;

    // The reader's side: bytes handed out by the last Read, released by the next.
    size_t fHanded = 0;
    // The CRC-32 and the length (modulo 2^32) of the member's data handed out so far, and whether its
    // trailer is tested: not that of a member resumed in its middle.
    uLong fCrc = 0;
    uint32 fMemberSize = 0;
    bool fChecked = true;
};
