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
// zlib's windowBits for a gzip wrapper, and for raw deflate data.
constexpr int kGzipBits = 15 + 16;
constexpr int kRawBits = -15;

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
    fLastPoint = 0;
    fStream = {};
    // What a point near the start keeps of the time before the stream began: nothing, as zeros.
    memset(fRing.get() + kRingSize - kWindowSize, 0, kWindowSize);
}

status_t TInflater::Start(BPositionIO* source, off_t start, TStreamIndex* record) {
    End();
    BeginStart(record);
    Reset();
    fInput.SetTo(source, start, 0);
    fRaw = false;
    if (inflateInit2(&fStream, kGzipBits) != Z_OK)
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
    fRaw = !point->memberStart;
    // The byte before `in` still holds the point's first bits.
    fInput.SetTo(source, start, point->in - (point->bits != 0 ? 1 : 0));
    if (inflateInit2(&fStream, fRaw ? kRawBits : kGzipBits) != Z_OK)
        return Fail(B_NO_MEMORY, "out of memory");
    fOpen = true;
    if (!fRaw)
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
    fChanged.notify_all();
    fThread.join();
    fStop = false;
}

void TInflater::Conclude(Outcome* outcome, status_t failure, const std::string& error) {
    if (outcome->done)
        return;
    outcome->done = true;
    outcome->failure = failure;
    outcome->error = error;
    outcome->ended = failure == B_OK;
}

void TInflater::InputCut(Outcome* outcome) {
    if (fInput.Failed())
        Conclude(outcome, B_IO_ERROR, "cannot read the archive");
    else
        Conclude(outcome, B_BAD_DATA, kTruncated);
}

void TInflater::NextMember(uint64 out, Outcome* outcome) {
    if (fRaw) {
        // The trailer (CRC-32 and length) of a member whose start lies before the resume.
        if (!fInput.Need(8))
            return InputCut(outcome);
        fInput.Consume(8);
    }
    if (!fInput.Need(2)) {
        if (fInput.Failed())
            return InputCut(outcome);
        return Conclude(outcome, B_OK, std::string());
    }
    if (!is_member_start(fInput.Data()))
        return Conclude(outcome, B_OK, std::string());
    if (inflateReset2(&fStream, kGzipBits) != Z_OK)
        return Conclude(outcome, B_BAD_DATA, "cannot inflate the next gzip member");
    fRaw = false;
    if (fRecord != nullptr)
        fRecord->AddMemberStart(out, fInput.Offset());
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
    // Without more input zlib may still hold output: the stream is cut only once it gives none.
    const bool more = fInput.Size() > 0 || fInput.Need(1);
    if (!more && fInput.Failed()) {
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
    {
        std::lock_guard<std::mutex> guard(fLock);
        fHead = head + made;
        if (done)
            fOutcome = std::move(outcome);
    }
    fChanged.notify_all();
    return !done;
}

void TInflater::InflateAhead() {
    // Nothing may leave the thread: what fails here is told to the reader as the stream's failure.
    try {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(fLock);
                fChanged.wait(lock, [this] { return fStop || kRingSize - size_t(fHead - fTail) >= kStep; });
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
        fChanged.notify_all();
    }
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
        {
            std::unique_lock<std::mutex> lock(fLock);
            // What the last call handed out is free again.
            fTail += fHanded;
            fHanded = 0;
            if (fThread.joinable()) {
                lock.unlock();
                fChanged.notify_all();
                lock.lock();
                fChanged.wait(lock, [this] { return fHead != fTail || fOutcome.done; });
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
            if (!Produce() || fMadeHere < kThreadAfter)
                continue;
            try {
                fThread = std::thread([this] { InflateAhead(); });
            } catch (const std::system_error&) {
                // Without a thread the stream is inflated here, as it began.
            }
            continue;
        }
        const size_t offset = size_t(tail % kRingSize);
        fHanded = size_t(std::min<uint64>(head - tail, kRingSize - offset));
        ssize_t size = 0;
        if (HandOut(fRing.get() + offset, fHanded, buffer, &size))
            return size;
    }
}
