#include <translators/archive/TInflater.h>

#include <translators/common/stream_io.h>

#include <algorithm>
#include <cstring>
#include <system_error>

namespace {

constexpr const char* kTruncated = "truncated gzip stream: the file ends inside a member";

constexpr size_t kInputSize = 64 * 1024;
constexpr size_t kWindowSize = TStreamIndex::kWindowSize;
// The output ring, and the most one inflate call writes into it: the producer runs up to a ring ahead
// of the reader, and hands out what it made at least every step. The ring holds a step beyond the
// history a point keeps, so that the history is still whole when the step that ends at the point ends.
constexpr size_t kRingSize = 256 * 1024;
constexpr size_t kStep = 64 * 1024;
static_assert(kRingSize >= kWindowSize + kStep);
// zlib's windowBits for raw deflate data: the members' headers and trailers are read here, and their
// check values tested by the reader, off the thread that inflates.
constexpr int kRawBits = -15;
// Member ends found and not yet reached by the reader: a stream of many empty members must not make
// the list grow.
constexpr size_t kMostEnds = 64;
// The header's flags (RFC 1952).
constexpr uint8 kHeaderCrc = 2;
constexpr uint8 kExtra = 4;
constexpr uint8 kName = 8;
constexpr uint8 kComment = 16;
constexpr uint8 kReservedFlags = 0xE0;

uint32 little_endian32(const uint8* bytes) {
    return uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 | uint32(bytes[3]) << 24;
}

// zlib's words for a failed check, as a user reads them.
std::string damage_text(const char* message) {
    const std::string text = message != nullptr ? message : "";
    // The check covers the stream as a whole, and tar keeps none for data: what came before was read
    // without one.
    constexpr const char* kUnchecked =
        "; it covers the whole stream, so whatever was read before it went unchecked";
    if (text == "incorrect data check")
        return std::string("the gzip stream's CRC-32 does not match its data") + kUnchecked;
    if (text == "incorrect length check")
        return std::string("the gzip stream's length does not match its data") + kUnchecked;
    return "damaged gzip stream" + (text.empty() ? std::string() : ": " + text);
}

bool is_member_start(const uint8* bytes) {
    return bytes[0] == 0x1F && bytes[1] == 0x8B;
}

} // namespace

TInflater::TInflater() : fInput(kInputSize), fRing(std::make_unique_for_overwrite<uint8[]>(kRingSize)) {}

TInflater::~TInflater() {
    End();
}

void TInflater::End() {
    StopThread();
    if (fOpen)
        inflateEnd(&fStream);
    fOpen = false;
}

void TInflater::Reset() {
    fHead = fTail = 0;
    fHanded = 0;
    fOutcome = Outcome();
    fMade = fMadeHere = 0;
    fThreadAfter = UINT64_MAX;
    fLastPoint = 0;
    fStream = {};
    fEnds.clear();
    fMemberEnds.clear();
    fCrc = crc32(0, nullptr, 0);
    fMemberSize = 0;
    // What a point near the start keeps of the time before the stream began: nothing, as zeros.
    memset(fRing.get() + kRingSize - kWindowSize, 0, kWindowSize);
}

status_t TInflater::Start(BPositionIO* source, off_t start, TStreamIndex* record) {
    End();
    BeginStart(record);
    Reset();
    fInput.SetTo(source, start, 0);
    off_t size = 0;
    if (record != nullptr) {
        fThreadAfter = source != nullptr && source->GetSize(&size) == B_OK && size - start >= kLargeFile
                           ? kLargeThreadAfter
                           : kThreadAfter;
    }
    fAtHeader = true;
    fChecked = true;
    if (inflateInit2(&fStream, kRawBits) != Z_OK)
        return Fail(B_NO_MEMORY, "out of memory");
    fOpen = true;
    if (fRecord != nullptr)
        fRecord->AddMemberStart(0, 0);
    return B_OK;
}

status_t TInflater::Resume(BPositionIO* source, off_t start, std::shared_ptr<const TStreamIndex> index,
                           uint64 out) {
    End();
    const TStreamIndex::Point* point = BeginResume(std::move(index), out);
    if (point == nullptr)
        return fFailure;
    Reset();
    fMade = point->out;
    fAtHeader = point->memberStart;
    // A member resumed in the middle began before the resume: its check covers bytes never seen.
    fChecked = point->memberStart;
    // The byte before `in` still holds the point's first bits.
    fInput.SetTo(source, start, point->in - (point->bits != 0 ? 1 : 0));
    if (inflateInit2(&fStream, kRawBits) != Z_OK)
        return Fail(B_NO_MEMORY, "out of memory");
    fOpen = true;
    if (point->memberStart)
        return B_OK;
    if (point->bits != 0) {
        if (!fInput.Need(1))
            return InputEnded(fInput.Failed(), kTruncated);
        int byte = fInput.Data()[0];
        fInput.Consume(1);
        inflatePrime(&fStream, point->bits, byte >> (8 - point->bits));
    }
    auto window = std::make_unique_for_overwrite<uint8[]>(kWindowSize);
    if (!fIndex->ReadWindow(*point, window.get()))
        return Fail(B_IO_ERROR, "cannot read the inflate index");
    inflateSetDictionary(&fStream, window.get(), uInt(kWindowSize));
    return B_OK;
}

void TInflater::Rebind(BPositionIO* source) {
    // The thread reads the source: it ends before the source may go.
    StopThread();
    fInput.Rebind(source);
}

void TInflater::StopThread() {
    if (!fThread.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(fLock);
        fStop = true;
    }
    fRoom.notify_all();
    fThread.join();
    fStop = false;
}

void TInflater::Conclude(Outcome* outcome, status_t failure, const std::string& error) {
    if (outcome->done)
        return;
    outcome->done = true;
    outcome->failure = failure;
    outcome->error = error;
}

void TInflater::InputCut(Outcome* outcome) {
    if (fInput.Failed())
        Conclude(outcome, B_IO_ERROR, "cannot read the archive");
    else
        Conclude(outcome, B_BAD_DATA, kTruncated);
}

void TInflater::NextMember(uint64 out, Outcome* outcome) {
    // The trailer: the CRC-32 and the length (modulo 2^32) of the member's data, which the reader tests
    // once it has handed out the member's last byte.
    if (!fInput.Need(8))
        return InputCut(outcome);
    fEnds.push_back(MemberEnd{out, little_endian32(fInput.Data()), little_endian32(fInput.Data() + 4)});
    fInput.Consume(8);
    if (!fInput.Need(2)) {
        if (fInput.Failed())
            return InputCut(outcome);
        return Conclude(outcome, B_OK, std::string());
    }
    if (!is_member_start(fInput.Data()))
        return Conclude(outcome, B_OK, std::string());
    if (inflateReset2(&fStream, kRawBits) != Z_OK)
        return Conclude(outcome, B_BAD_DATA, "cannot inflate the next gzip member");
    fAtHeader = true;
    if (fRecord != nullptr)
        fRecord->AddMemberStart(out, fInput.Offset());
}

bool TInflater::SkipHeaderBytes(size_t count, uLong* crc) {
    while (count > 0) {
        if (!fInput.Need(1))
            return false;
        size_t part = std::min(count, fInput.Size());
        *crc = crc32(*crc, fInput.Data(), uInt(part));
        fInput.Consume(part);
        count -= part;
    }
    return true;
}

bool TInflater::SkipHeaderText(uLong* crc) {
    for (;;) {
        if (!fInput.Need(1))
            return false;
        const uint8* data = fInput.Data();
        const void* end = memchr(data, 0, fInput.Size());
        size_t part = end != nullptr ? size_t(static_cast<const uint8*>(end) - data) + 1 : fInput.Size();
        *crc = crc32(*crc, data, uInt(part));
        fInput.Consume(part);
        if (end != nullptr)
            return true;
    }
}

void TInflater::ReadHeader(Outcome* outcome) {
    // zlib's own words and order of checks, as when zlib read the header itself.
    uLong crc = crc32(0, nullptr, 0);
    constexpr size_t kFixed = 10;
    if (!fInput.Need(kFixed))
        return InputCut(outcome);
    uint8 fixed[kFixed];
    memcpy(fixed, fInput.Data(), kFixed);
    if (!is_member_start(fixed))
        return Conclude(outcome, B_BAD_DATA, damage_text("incorrect header check"));
    if (fixed[2] != Z_DEFLATED)
        return Conclude(outcome, B_BAD_DATA, damage_text("unknown compression method"));
    const uint8 flags = fixed[3];
    if ((flags & kReservedFlags) != 0)
        return Conclude(outcome, B_BAD_DATA, damage_text("unknown header flags set"));
    SkipHeaderBytes(kFixed, &crc);
    if ((flags & kExtra) != 0) {
        if (!fInput.Need(2))
            return InputCut(outcome);
        size_t extra = size_t(fInput.Data()[0]) | size_t(fInput.Data()[1]) << 8;
        if (!SkipHeaderBytes(2, &crc) || !SkipHeaderBytes(extra, &crc))
            return InputCut(outcome);
    }
    if ((flags & kName) != 0 && !SkipHeaderText(&crc))
        return InputCut(outcome);
    if ((flags & kComment) != 0 && !SkipHeaderText(&crc))
        return InputCut(outcome);
    if ((flags & kHeaderCrc) != 0) {
        if (!fInput.Need(2))
            return InputCut(outcome);
        uint32 stored = uint32(fInput.Data()[0]) | uint32(fInput.Data()[1]) << 8;
        fInput.Consume(2);
        if (stored != (crc & 0xFFFF))
            return Conclude(outcome, B_BAD_DATA, damage_text("header crc mismatch"));
    }
    fAtHeader = false;
}

void TInflater::RecordPoint(uint64 out) {
    // The history before the point: the kWindowSize bytes before the ring's head, which may wrap.
    const size_t at = size_t((fHead + (out - fMade)) % kRingSize);
    const uint8* ring = fRing.get();
    if (at >= kWindowSize) {
        fRecord->AddPoint(out, fInput.Offset(), fStream.data_type & 7, ring + at - kWindowSize, kWindowSize,
                          ring, 0);
    } else {
        fRecord->AddPoint(out, fInput.Offset(), fStream.data_type & 7, ring + kRingSize - (kWindowSize - at),
                          kWindowSize - at, ring, at);
    }
    fLastPoint = out;
}

bool TInflater::Produce() {
    uint64 head;
    uint64 tail;
    {
        std::lock_guard<std::mutex> guard(fLock);
        head = fHead;
        tail = fTail;
    }
    const size_t offset = size_t(head % kRingSize);
    const size_t room = std::min({kRingSize - size_t(head - tail), kRingSize - offset, kStep});
    Outcome outcome;
    size_t made = 0;
    if (fAtHeader)
        ReadHeader(&outcome);
    // Without more input zlib may still hold output: the stream is cut only once it gives none.
    const bool more = !outcome.done && (fInput.Size() > 0 || fInput.Need(1));
    if (outcome.done || fAtHeader) {
        // The header failed, or it is read and inflating begins with the next call.
    } else if (!more && fInput.Failed()) {
        InputCut(&outcome);
    } else if (room > 0) {
        fStream.next_in = const_cast<uint8*>(fInput.Data());
        fStream.avail_in = uInt(fInput.Size());
        fStream.next_out = fRing.get() + offset;
        fStream.avail_out = uInt(room);
        int code = inflate(&fStream, fRecord != nullptr ? Z_BLOCK : Z_NO_FLUSH);
        fInput.Consume(fInput.Size() - fStream.avail_in);
        made = room - fStream.avail_out;
        switch (code) {
        case Z_OK:
        case Z_BUF_ERROR:
            if (!more && made == 0)
                Conclude(&outcome, B_BAD_DATA, kTruncated);
            break;
        case Z_STREAM_END:
            NextMember(fMade + made, &outcome);
            break;
        case Z_MEM_ERROR:
            Conclude(&outcome, B_NO_MEMORY, "out of memory");
            break;
        default:
            Conclude(&outcome, B_BAD_DATA, damage_text(fStream.msg));
            break;
        }
        // At the end of a deflate block that is not the last, inflating may begin again later from
        // here given the history before it.
        if (fRecord != nullptr && code == Z_OK && !outcome.done && (fStream.data_type & 128) != 0 &&
            (fStream.data_type & 64) == 0 && fMade + made - fLastPoint >= fRecord->Spacing())
            RecordPoint(fMade + made);
    }
    fMade += made;
    fMadeHere += made;
    const bool done = outcome.done;
    // The ends go out with the bytes before them.
    bool wake;
    {
        std::lock_guard<std::mutex> guard(fLock);
        fHead = head + made;
        fMemberEnds.insert(fMemberEnds.end(), fEnds.begin(), fEnds.end());
        if (done)
            fOutcome = std::move(outcome);
        wake = fWantsData;
    }
    fEnds.clear();
    if (wake)
        fData.notify_one();
    return !done;
}

bool TInflater::HasRoom() const {
    return kRingSize - size_t(fHead - fTail) >= kStep && fMemberEnds.size() < kMostEnds;
}

void TInflater::InflateAhead() {
    // Nothing may leave the thread: what fails here is told to the reader as the stream's failure.
    try {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(fLock);
                while (!fStop && !HasRoom()) {
                    fWantsRoom = true;
                    fRoom.wait(lock);
                }
                fWantsRoom = false;
                if (fStop)
                    return;
            }
            if (!Produce())
                return;
        }
    } catch (...) {
        {
            std::lock_guard<std::mutex> guard(fLock);
            Conclude(&fOutcome, B_NO_MEMORY, "out of memory");
        }
        fData.notify_all();
    }
}

void TInflater::EndMember(const MemberEnd& end) {
    // zlib's words for the same failures, as when zlib tested the trailer itself.
    const bool checked = fChecked;
    const uLong crc = fCrc;
    const uint32 size = fMemberSize;
    fChecked = true;
    fCrc = crc32(0, nullptr, 0);
    fMemberSize = 0;
    if (checked && crc != end.crc)
        Fail(B_BAD_DATA, damage_text("incorrect data check"));
    else if (checked && size != end.size)
        Fail(B_BAD_DATA, damage_text("incorrect length check"));
}

ssize_t TInflater::Read(const void** buffer) {
    if (!fOpen)
        return fFailure != B_OK ? fFailure : B_NO_INIT;
    for (;;) {
        if (fFailure != B_OK)
            return fFailure;
        if (fEnded)
            return 0;
        uint64 head;
        uint64 tail;
        bool done;
        uint64 untilEnd = UINT64_MAX;
        {
            std::unique_lock<std::mutex> lock(fLock);
            // What the last call handed out is free again; the producer hears of it once there is a
            // step's room, not at every release.
            fTail += fHanded;
            fHanded = 0;
            if (fWantsRoom && HasRoom()) {
                lock.unlock();
                fRoom.notify_one();
                lock.lock();
            }
            if (fThread.joinable()) {
                while (fHead == fTail && fMemberEnds.empty() && !fOutcome.done) {
                    fWantsData = true;
                    fData.wait(lock);
                }
                fWantsData = false;
            }
            if (!fMemberEnds.empty()) {
                // Every byte of the member before its end has been handed out: its check is tested
                // before any byte after it goes.
                if (fMemberEnds.front().out == fOut) {
                    MemberEnd end = fMemberEnds.front();
                    fMemberEnds.pop_front();
                    const bool wake = fWantsRoom && HasRoom();
                    lock.unlock();
                    if (wake)
                        fRoom.notify_one();
                    EndMember(end);
                    continue;
                }
                untilEnd = fMemberEnds.front().out - fOut;
            }
            head = fHead;
            tail = fTail;
            done = fOutcome.done;
        }
        if (head == tail) {
            if (done) {
                // Every byte before the end has been handed out: now the end, or the failure, is told.
                if (fOutcome.failure != B_OK)
                    Fail(fOutcome.failure, fOutcome.error);
                else
                    fEnded = true;
                continue;
            }
            // The stream goes on ahead on a thread once it proves long.
            if (!Produce() || fMadeHere < fThreadAfter)
                continue;
            try {
                fThread = std::thread([this] { InflateAhead(); });
            } catch (const std::system_error&) {
                // Without a thread the stream is inflated here, as it began.
            }
            continue;
        }
        const size_t offset = size_t(tail % kRingSize);
        fHanded = size_t(std::min<uint64>({head - tail, kRingSize - offset, untilEnd}));
        const uint8* begin = fRing.get() + offset;
        if (fChecked) {
            fCrc = crc32_z(fCrc, begin, fHanded);
            fMemberSize += uint32(fHanded);
        }
        ssize_t size = 0;
        if (HandOut(begin, fHanded, buffer, &size))
            return size;
    }
}
