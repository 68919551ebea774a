#include <translators/archive/TGzipStream.h>

#include <translators/common/stream_io.h>

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace {

constexpr size_t kInputSize = 64 * 1024;
// 16 above the window bits: a gzip wrapper, whose trailer zlib checks, and no other.
constexpr int kGzipWindowBits = 16 + MAX_WBITS;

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

} // namespace

struct TGzipStream::State {
    z_stream stream{};
    bool initialized = false;
    std::unique_ptr<unsigned char[]> input = std::make_unique_for_overwrite<unsigned char[]>(kInputSize);

    ~State() {
        if (initialized)
            inflateEnd(&stream);
    }
};

TGzipStream::TGzipStream() = default;

TGzipStream::~TGzipStream() = default;

status_t TGzipStream::Reset(off_t start) {
    if (fState == nullptr)
        fState = std::make_unique<State>();
    z_stream& zs = fState->stream;
    if (fState->initialized) {
        if (inflateReset(&zs) != Z_OK)
            return B_ERROR;
    } else {
        if (inflateInit2(&zs, kGzipWindowBits) != Z_OK)
            return B_NO_MEMORY;
        fState->initialized = true;
    }
    zs.next_in = fState->input.get();
    zs.avail_in = 0;
    fInPosition = start;
    fEnded = false;
    fProduced = 0;
    fFailure.clear();
    return B_OK;
}

bool TGzipStream::Fill(BPositionIO* source) {
    z_stream& zs = fState->stream;
    const size_t keep = zs.avail_in;
    if (keep > 0 && zs.next_in != fState->input.get())
        memmove(fState->input.get(), zs.next_in, keep);
    zs.next_in = fState->input.get();
    if (keep >= kInputSize)
        return true;
    const ssize_t got = source != nullptr
                            ? read_fully(source, fInPosition, fState->input.get() + keep, kInputSize - keep)
                            : ssize_t(B_NO_INIT);
    if (got < 0) {
        fFailure = "cannot read the archive";
        return false;
    }
    if (got == 0)
        return false;
    fInPosition += got;
    zs.avail_in = uInt(keep + size_t(got));
    return true;
}

bool TGzipStream::NextMember(BPositionIO* source) {
    z_stream& zs = fState->stream;
    if (zs.avail_in < 2 && !Fill(source))
        return false;
    if (zs.avail_in < 2 && !Fill(source))
        return false;
    if (zs.avail_in < 2 || zs.next_in[0] != 0x1F || zs.next_in[1] != 0x8B)
        return false;
    return inflateReset(&zs) == Z_OK;
}

ssize_t TGzipStream::Read(BPositionIO* source, void* buffer, size_t size) {
    if (fState == nullptr || !fState->initialized)
        return B_NO_INIT;
    if (!fFailure.empty())
        return -1;
    if (fEnded || size == 0)
        return 0;
    z_stream& zs = fState->stream;
    zs.next_out = static_cast<Bytef*>(buffer);
    zs.avail_out = uInt(std::min<size_t>(size, 1u << 30));
    const uInt wanted = zs.avail_out;
    while (zs.avail_out > 0) {
        if (zs.avail_in == 0 && !Fill(source)) {
            if (fFailure.empty())
                fFailure = "truncated gzip stream: the file ends inside a member";
            break;
        }
        const int result = inflate(&zs, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            // zlib has checked the trailer: the member is whole and good.
            if (!NextMember(source)) {
                // A read error while looking for another member is still a failure to tell.
                fEnded = fFailure.empty();
                break;
            }
            continue;
        }
        if (result == Z_OK || (result == Z_BUF_ERROR && zs.avail_in == 0))
            continue;
        fFailure = result == Z_MEM_ERROR ? std::string("out of memory") : damage_text(zs.msg);
        break;
    }
    const size_t produced = wanted - zs.avail_out;
    fProduced += int64(produced);
    // A failure after some output is told at the next read, so that those bytes are not lost.
    if (!fFailure.empty() && produced == 0)
        return -1;
    return ssize_t(produced);
}
