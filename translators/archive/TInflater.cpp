#include <translators/archive/TInflater.h>

#include <translators/common/stream_io.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kTruncated = "truncated gzip stream: the file ends inside a member";

constexpr size_t kInputSize = 64 * 1024;
constexpr size_t kWindowSize = TStreamIndex::kWindowSize;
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

TInflater::TInflater()
    : fInput(kInputSize),
      // Zeroed: a point near the start keeps history that was never written.
      fWindow(std::make_unique<uint8[]>(kWindowSize)) {}

TInflater::~TInflater() {
    End();
}

void TInflater::End() {
    if (fOpen)
        inflateEnd(&fStream);
    fOpen = false;
}

status_t TInflater::Start(BPositionIO* source, off_t start, TStreamIndex* record) {
    End();
    BeginStart(record);
    fInput.SetTo(source, start, 0);
    fLastPoint = 0;
    fHave = 0;
    fRaw = false;
    fStream = {};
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
    fHave = 0;
    fStream = {};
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

status_t TInflater::NextMember(uint64 out) {
    if (fRaw) {
        // The trailer (CRC-32 and length) of a member whose start lies before the resume.
        if (!fInput.Need(8))
            return InputEnded(fInput.Failed(), kTruncated);
        fInput.Consume(8);
    }
    if (!fInput.Need(2)) {
        if (fInput.Failed())
            return InputEnded(true, kTruncated);
        fEnded = true;
        return B_OK;
    }
    if (!is_member_start(fInput.Data())) {
        fEnded = true;
        return B_OK;
    }
    if (inflateReset2(&fStream, kGzipBits) != Z_OK)
        return Fail(B_BAD_DATA, "cannot inflate the next gzip member");
    fRaw = false;
    if (fRecord != nullptr)
        fRecord->AddMemberStart(out, fInput.Offset());
    return B_OK;
}

ssize_t TInflater::Read(const void** buffer) {
    if (!fOpen)
        return fFailure != B_OK ? fFailure : B_NO_INIT;
    for (;;) {
        if (fFailure != B_OK)
            return fFailure;
        if (fEnded)
            return 0;
        if (fHave == kWindowSize)
            fHave = 0;
        // Without more input zlib may still hold output: the stream is cut only once it gives none.
        bool more = fInput.Size() > 0 || fInput.Need(1);
        if (!more && fInput.Failed())
            return InputEnded(true, kTruncated);
        uint8* begin = fWindow.get() + fHave;
        fStream.next_in = const_cast<uint8*>(fInput.Data());
        fStream.avail_in = uInt(fInput.Size());
        fStream.next_out = begin;
        fStream.avail_out = uInt(kWindowSize - fHave);
        int code = inflate(&fStream, fRecord != nullptr ? Z_BLOCK : Z_NO_FLUSH);
        fInput.Consume(fInput.Size() - fStream.avail_in);
        size_t made = kWindowSize - fHave - fStream.avail_out;
        fHave += made;
        // A failure is told after the bytes before it are handed out, so that a cut or damaged stream
        // still gives every entry before the damage.
        switch (code) {
        case Z_OK:
        case Z_BUF_ERROR:
            if (!more && made == 0)
                InputEnded(false, kTruncated);
            break;
        case Z_STREAM_END:
            NextMember(fOut + made);
            break;
        case Z_MEM_ERROR:
            Fail(B_NO_MEMORY, "out of memory");
            break;
        default:
            Fail(B_BAD_DATA, damage_text(fStream.msg));
            break;
        }
        // At the end of a deflate block that is not the last, inflating may begin again later from
        // here given the history before it.
        if (fRecord != nullptr && code == Z_OK && fFailure == B_OK && (fStream.data_type & 128) != 0 &&
            (fStream.data_type & 64) == 0 && fOut + made - fLastPoint >= fRecord->Spacing()) {
            fLastPoint = fOut + made;
            fRecord->AddPoint(fLastPoint, fInput.Offset(), fStream.data_type & 7, fWindow.get() + fHave,
                              kWindowSize - fHave, fWindow.get(), fHave);
        }
        ssize_t size = 0;
        if (HandOut(begin, made, buffer, &size))
            return size;
    }
}
