/*
 * Decodes bzip2 data by finding the bit where each block starts, wrapping that block as a small
 * stream and giving it to libbz2. Read drives the work: with no block open it calls NextBlock,
 * which drops used input, checks the marker at fBit, finds the following one and copies the bits
 * between into fBlock. Read then decompresses into fOutput and passes each piece to HandOut. Start
 * or Resume must run first, since they set fBit and fLevel. Positions count from the stream's
 * start, so input can be dropped from the front without renumbering.
 */
#include <translators/archive/TBunzipper.h>

#include <translators/common/stream_io.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kTruncated = "truncated bzip2 stream: the file ends inside a block";

constexpr uint64 kBlockMagic = 0x314159265359;
constexpr uint64 kEndMagic = 0x177245385090;
constexpr uint64 kMagicMask = (uint64(1) << 48) - 1;
constexpr size_t kOutputSize = 64 * 1024;
constexpr size_t kReadSize = 256 * 1024;
// A block holds at most 900 kB before compressing; what it compresses to stays below this, so a magic
// that is not found within it means damage rather than a longer wait.
constexpr uint64 kMaxBlockBytes = 2 << 20;

// Appends bits to a byte buffer, highest first.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8>* bytes) : fBytes(bytes) {}
    void Put(uint64 value, int count) {
        // Whole bytes go out directly only while no partial byte is pending; otherwise they would
        // land ahead of the bits in fCurrent.
        if (fUsed == 0 && count % 8 == 0) {
            for (int i = count - 8; i >= 0; i -= 8)
                fBytes->push_back(uint8(value >> i));
            return;
        }
        for (int i = count - 1; i >= 0; i--) {
            fCurrent = uint8((fCurrent << 1) | ((value >> i) & 1));
            if (++fUsed == 8) {
                fBytes->push_back(fCurrent);
                fCurrent = 0;
                fUsed = 0;
            }
        }
    }
    // Pads the last byte with zero bits on the right: three pending bits 101 become 10100000.
    void Flush() {
        if (fUsed > 0)
            fBytes->push_back(uint8(fCurrent << (8 - fUsed)));
        fCurrent = 0;
        fUsed = 0;
    }

private:
    std::vector<uint8>* fBytes;
    uint8 fCurrent = 0;
    int fUsed = 0;
};

} // namespace

TBunzipper::TBunzipper() : fOutput(std::make_unique_for_overwrite<char[]>(kOutputSize)) {}

TBunzipper::~TBunzipper() {
    EndBlock();
}

// fDecoding turns a repeated call into a no-op; Start, Resume, Fail and the destructor call this
// whether or not a block is open.
void TBunzipper::EndBlock() {
    if (fDecoding)
        BZ2_bzDecompressEnd(&fStream);
    fDecoding = false;
}

status_t TBunzipper::Fail(status_t status, const std::string& text) {
    EndBlock();
    return TStreamDecoder::Fail(status, text);
}

bool TBunzipper::Have(uint64 end) {
    while (fInputStart + fInput.size() < end) {
        if (fInputEnded || fSource == nullptr)
            return false;
        size_t had = fInput.size();
        fInput.resize(had + kReadSize);
        ssize_t got = read_fully(fSource, fStart + off_t(fInputStart + had), fInput.data() + had, kReadSize);
        fInput.resize(had + size_t(std::max<ssize_t>(got, 0)));
        // The failure is recorded here because false alone also means a plain end of input; Start
        // and NextBlock look at fFailure to tell the two apart.
        if (got < 0) {
            InputEnded(true, kTruncated);
            return false;
        }
        if (size_t(got) < kReadSize)
            fInputEnded = true;
    }
    return true;
}

// Gathers whole bytes, then trims both ends. For bit 13 and count 8, skip is 5 and need is 13, so
// two bytes are taken, the shift drops the 3 bits after the field and the mask the 5 before it.
// With a skip of up to 7, more than 57 bits could overflow the 64-bit value.
uint64 TBunzipper::Bits(uint64 bit, int count) const {
    uint64 value = 0;
    size_t byte = size_t(bit / 8 - fInputStart);
    int skip = int(bit % 8);
    int need = skip + count;
    int taken = 0;
    while (taken < need) {
        value = (value << 8) | fInput[byte++];
        taken += 8;
    }
    return (value >> (taken - need)) & ((uint64(1) << count) - 1);
}

// On false, fLevel, fBit and fCombined keep their values. On success the combined CRC restarts at
// zero, as each concatenated stream has its own.
bool TBunzipper::StreamHeader(uint64 offset) {
    if (!Have(offset + 4) || offset < fInputStart)
        return false;
    const uint8* h = fInput.data() + (offset - fInputStart);
    if (h[0] != 'B' || h[1] != 'Z' || h[2] != 'h' || h[3] < '1' || h[3] > '9')
        return false;
    fLevel = h[3];
    fBit = (offset + 4) * 8;
    fCombined = 0;
    return true;
}

bool TBunzipper::FindMarker(uint64 from, uint64* marker) {
    // A window of the last bits read, tested for either magic at every bit.
    uint64 byte = from / 8;
    uint64 window = 0;
    int filled = 0;
    for (;; byte++) {
        if (byte - from / 8 > kMaxBlockBytes || !Have(byte + 1))
            return false;
        window = (window << 8) | fInput[size_t(byte - fInputStart)];
        filled += 8;
        if (filled < 48)
            continue;
        // Each new byte completes up to eight alignments; the largest shift is the earliest
        // position, so the first marker wins.
        for (int shift = std::min(filled - 48, 7); shift >= 0; shift--) {
            uint64 candidate = (window >> shift) & kMagicMask;
            if (candidate != kBlockMagic && candidate != kEndMagic)
                continue;
            // With byte 10 and shift 3, the window ends at bit 88 and the marker begins at 88 - 3
            // - 48 = 37.
            uint64 begins = (byte + 1) * 8 - uint64(shift) - 48;
            // The scan starts at the whole byte holding from, so a match may begin a few bits too
            // early.
            if (begins >= from) {
                *marker = begins;
                return true;
            }
        }
    }
}

status_t TBunzipper::NextBlock() {
    for (;;) {
        // Bytes before the marker are done with.
        uint64 keepFrom = fBit / 8;
        // The byte holding fBit stays, since its low bits may belong to the next marker.
        if (keepFrom > fInputStart && keepFrom - fInputStart <= fInput.size()) {
            fInput.erase(fInput.begin(), fInput.begin() + ptrdiff_t(keepFrom - fInputStart));
            fInputStart = keepFrom;
        }
        // A marker is 48 bits of magic and 32 of CRC. From bit 37 it ends at bit 117, which takes
        // (37 + 87) / 8 = 15 bytes.
        if (!Have((fBit + 80 + 7) / 8))
            return InputEnded(false, kTruncated);
        uint64 magic = Bits(fBit, 48);
        uint32 crc = uint32(Bits(fBit + 48, 32));
        if (magic == kEndMagic) {
            if (fCheckCombined && crc != fCombined)
                return Fail(B_BAD_DATA, "bzip2 data: the stream's CRC does not match");
            // Another stream may follow from the next whole byte.
            uint64 next = (fBit + 80 + 7) / 8;
            if (StreamHeader(next)) {
                // This stream is read from its header on, so its CRC can be checked even after a
                // Resume.
                fCheckCombined = true;
                continue;
            }
            // No further header may also mean that the read failed, which must not pass for a good
            // end.
            if (fFailure != B_OK)
                return fFailure;
            fEnded = true;
            return B_OK;
        }
        if (magic != kBlockMagic)
            return Fail(B_BAD_DATA, "bzip2 data: no block where one should begin");
        uint64 end = 0;
        if (!FindMarker(fBit + 80, &end))
            return InputEnded(false, kTruncated);
        if (fRecord != nullptr)
            fRecord->AddStart(fOut, fBit / 8, int(fBit % 8), fLevel);
        // The block as a stream of its own: its combined CRC is the block's.
        fBlock.clear();
        // The extra 16 bytes cover the 4-byte header, the 10-byte end marker and a partial byte.
        fBlock.reserve(size_t((end - fBit) / 8 + 16));
        BitWriter writer(&fBlock);
        writer.Put('B', 8);
        writer.Put('Z', 8);
        writer.Put('h', 8);
        writer.Put(fLevel, 8);
        uint64 bit = fBit;
        // Whole bytes of the source while the writer is aligned, bit by bit only at the edges.
        while (bit < end) {
            // 56 is the largest whole-byte count Bits can return, which keeps the writer aligned
            // until the remainder: 130 bits go as 56, 56 and 18.
            int count = int(std::min<uint64>(end - bit, 56));
            writer.Put(Bits(bit, count), count);
            bit += uint64(count);
        }
        writer.Put(kEndMagic, 48);
        writer.Put(crc, 32);
        writer.Flush();
        // Rotates left by one bit, then mixes in the block's stored CRC, so the order of blocks
        // counts.
        fCombined = ((fCombined << 1) | (fCombined >> 31)) ^ crc;
        fBit = end;
        // Zeroed allocator fields make libbz2 use its default allocation.
        fStream = {};
        if (BZ2_bzDecompressInit(&fStream, 0, 0) != BZ_OK)
            return Fail(B_NO_MEMORY, "out of memory");
        fDecoding = true;
        // libbz2 reads straight from fBlock, so it must not change until EndBlock; Read calls
        // NextBlock only when no block is open.
        fStream.next_in = reinterpret_cast<char*>(fBlock.data());
        fStream.avail_in = unsigned(fBlock.size());
        return B_OK;
    }
}

status_t TBunzipper::Start(BPositionIO* source, off_t start, TStreamIndex* record) {
    EndBlock();
    fSource = source;
    fStart = start;
    fInput.clear();
    fInputStart = 0;
    fInputEnded = false;
    BeginStart(record);
    fCheckCombined = true;
    if (!StreamHeader(0))
        return fFailure != B_OK ? fFailure : Fail(B_BAD_DATA, "bzip2 data: no stream header");
    return B_OK;
}

status_t TBunzipper::Resume(BPositionIO* source, off_t start, std::shared_ptr<const TStreamIndex> index,
                            uint64 out) {
    EndBlock();
    const TStreamIndex::Point* point = BeginResume(std::move(index), out);
    if (point == nullptr)
        return fFailure;
    fSource = source;
    fStart = start;
    fInput.clear();
    // Input begins at the point's byte, and fBit adds the bits within it: byte 100 with 5 bits
    // gives bit 805.
    fInputStart = point->in;
    fInputEnded = false;
    fBit = point->in * 8 + point->bits;
    fLevel = point->detail;
    // The blocks before the point are not read, so the stream's CRC cannot be checked.
    fCheckCombined = false;
    return B_OK;
}

ssize_t TBunzipper::Read(const void** buffer) {
    for (;;) {
        if (fFailure != B_OK)
            return fFailure;
        if (fEnded)
            return 0;
        if (!fDecoding) {
            if (NextBlock() != B_OK)
                return fFailure;
            continue;
        }
        fStream.next_out = fOutput.get();
        fStream.avail_out = unsigned(kOutputSize);
        // The whole block was supplied at once, so no output with no input left can never improve;
        // failing there keeps the loop from spinning.
        int code = BZ2_bzDecompress(&fStream);
        size_t made = kOutputSize - fStream.avail_out;
        // A failure is told after the bytes before it are handed out.
        if (code == BZ_STREAM_END)
            EndBlock();
        else if (code != BZ_OK)
            Fail(B_BAD_DATA, code == BZ_MEM_ERROR ? "out of memory" : "bzip2 data: a block is damaged");
        else if (made == 0 && fStream.avail_in == 0)
            Fail(B_BAD_DATA, "bzip2 data: a block ends early");
        ssize_t size = 0;
        // When HandOut returns false, the loop goes on to decode more, open the next block, or
        // report the failure or end.
        if (HandOut(fOutput.get(), made, buffer, &size))
            return size;
    }
}
