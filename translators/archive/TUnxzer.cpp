/*
 * Decodes xz streams block by block with liblzma, so that each block can serve as a place to
 * resume. Start reads the stream header, or Resume puts back the flags it would have given; Read
 * then alternates between NextBlock, which sets up a block's decoder or gets past the index and
 * footer, and decoding that block into fOutput. fInBlock tells which of the two comes next. A
 * stream that follows the first goes through the same steps.
 */
#include <translators/archive/TUnxzer.h>

#include <translators/common/stream_io.h>

#include <cstring>
#include <string>

namespace {

constexpr const char* kTruncated = "truncated xz stream: the file ends inside a block";

constexpr size_t kInputSize = 64 * 1024;
constexpr size_t kOutputSize = 64 * 1024;
constexpr uint8 kStreamMagic[6] = {0xFD, '7', 'z', 'X', 'Z', 0x00};

std::string lzma_text(lzma_ret code) {
    switch (code) {
    case LZMA_MEM_ERROR:
        return "out of memory";
    case LZMA_OPTIONS_ERROR:
        return "xz data: unsupported options";
    case LZMA_UNSUPPORTED_CHECK:
        return "xz data: unsupported check";
    default:
        return "xz data: damaged (" + std::to_string(int(code)) + ")";
    }
}

} // namespace

TUnxzer::TUnxzer() : fInput(kInputSize), fOutput(std::make_unique_for_overwrite<uint8[]>(kOutputSize)) {}

// Decoders for blocks and indexes are set up in fStream one over another without an lzma_end
// between, which liblzma allows; this frees the last.
TUnxzer::~TUnxzer() {
    lzma_end(&fStream);
}

// False leaves the input where it was, so the caller has to ask fInput.Failed() whether the source
// failed or no header is there.
bool TUnxzer::StreamHeader() {
    if (!fInput.Need(LZMA_STREAM_HEADER_SIZE) ||
        memcmp(fInput.Data(), kStreamMagic, sizeof(kStreamMagic)) != 0)
        return false;
    if (lzma_stream_header_decode(&fFlags, fInput.Data()) != LZMA_OK)
        return false;
    fInput.Consume(LZMA_STREAM_HEADER_SIZE);
    return true;
}

status_t TUnxzer::NextBlock() {
    auto truncated = [&] { return InputEnded(fInput.Failed(), kTruncated); };
    if (!fInput.Need(1))
        return truncated();
    // The first byte is 0 for the index; otherwise it gives a block header's size, (byte + 1) * 4,
    // so 2 means 12 bytes and 255 the most, 1024, which fits the input buffer.
    if (fInput.Data()[0] != 0) {
        uint64 begins = fInput.Offset();
        uint32 headerSize = lzma_block_header_size_decode(fInput.Data()[0]);
        if (!fInput.Need(headerSize))
            return truncated();
        lzma_filter filters[LZMA_FILTERS_MAX + 1];
        fBlock = {};
        fBlock.version = 1;
        fBlock.check = fFlags.check;
        fBlock.header_size = headerSize;
        fBlock.filters = filters;
        lzma_ret code = lzma_block_header_decode(&fBlock, nullptr, fInput.Data());
        if (code != LZMA_OK)
            return Fail(B_BAD_DATA, lzma_text(code));
        fInput.Consume(headerSize);
        code = lzma_block_decoder(&fStream, &fBlock);
        // The options are needed to set the decoder up only.
        lzma_filters_free(filters, nullptr);
        // filters is a local array, so the pointer must not outlive this call; fBlock itself is a
        // member since liblzma goes on using it while the block is decoded.
        fBlock.filters = nullptr;
        if (code != LZMA_OK)
            return Fail(code == LZMA_MEM_ERROR ? B_NO_MEMORY : B_BAD_DATA, lzma_text(code));
        // begins is the offset of the header's first byte, and fOut already counts the blocks
        // before it, so a resume reads this header again.
        if (fRecord != nullptr)
            fRecord->AddStart(fOut, begins, 0, uint8(fFlags.check));
        fInBlock = true;
        return B_OK;
    }
    // The index: its size must be what the footer says.
    lzma_index* index = nullptr;
    lzma_ret code = lzma_index_decoder(&fStream, &index, UINT64_MAX);
    if (code != LZMA_OK)
        return Fail(B_NO_MEMORY, lzma_text(code));
    uint64 indexBegins = fInput.Offset();
    do {
        if (fInput.Size() == 0 && !fInput.Need(1)) {
            // Frees the partly decoded index, which liblzma hands over through index only when it
            // is complete.
            lzma_end(&fStream);
            return truncated();
        }
        fStream.next_in = fInput.Data();
        fStream.avail_in = fInput.Size();
        code = lzma_code(&fStream, LZMA_RUN);
        fInput.Consume(fInput.Size() - fStream.avail_in);
    } while (code == LZMA_OK);
    uint64 indexSize = fInput.Offset() - indexBegins;
    lzma_index_end(index, nullptr);
    if (code != LZMA_STREAM_END)
        return Fail(B_BAD_DATA, lzma_text(code));
    lzma_stream_flags footer;
    if (!fInput.Need(LZMA_STREAM_HEADER_SIZE))
        return truncated();
    if (lzma_stream_footer_decode(&footer, fInput.Data()) != LZMA_OK ||
        lzma_stream_flags_compare(&fFlags, &footer) != LZMA_OK || footer.backward_size != indexSize)
        return Fail(B_BAD_DATA, "xz data: the stream footer does not match");
    fInput.Consume(LZMA_STREAM_HEADER_SIZE);
    // Stream padding, then perhaps another stream.
    while (fInput.Need(4) && memcmp(fInput.Data(), "\0\0\0\0", 4) == 0)
        fInput.Consume(4);
    // Too few bytes for a header, or bytes that are not one, end the stream here; a header
    // replaces fFlags for the blocks that follow.
    if (!StreamHeader()) {
        if (fInput.Failed())
            return InputEnded(true, kTruncated);
        fEnded = true;
    }
    return B_OK;
}

status_t TUnxzer::Start(BPositionIO* source, off_t start, TStreamIndex* record) {
    BeginStart(record);
    fInput.SetTo(source, start, 0);
    fInBlock = false;
    if (!StreamHeader())
        return fInput.Failed() ? InputEnded(true, kTruncated) : Fail(B_BAD_DATA, "xz data: no stream header");
    return B_OK;
}

status_t TUnxzer::Resume(BPositionIO* source, off_t start, std::shared_ptr<const TStreamIndex> index,
                         uint64 out) {
    const TStreamIndex::Point* point = BeginResume(std::move(index), out);
    if (point == nullptr)
        return fFailure;
    fInput.SetTo(source, start, point->in);
    // As a stream header gives them: the footer is compared with these.
    fFlags = {};
    // Unknown makes lzma_stream_flags_compare pass over this field, which the footer does fill in.
    fFlags.backward_size = LZMA_VLI_UNKNOWN;
    fFlags.check = lzma_check(point->detail);
    fInBlock = false;
    return B_OK;
}

ssize_t TUnxzer::Read(const void** buffer) {
    for (;;) {
        if (fFailure != B_OK)
            return fFailure;
        if (fEnded)
            return 0;
        if (!fInBlock) {
            if (NextBlock() != B_OK)
                return fFailure;
            continue;
        }
        // Without more input liblzma may still hold output: the stream is cut only once it gives none.
        bool more = fInput.Size() > 0 || fInput.Need(1);
        if (!more && fInput.Failed())
            return InputEnded(true, kTruncated);
        fStream.next_in = fInput.Data();
        fStream.avail_in = fInput.Size();
        fStream.next_out = fOutput.get();
        fStream.avail_out = kOutputSize;
        lzma_ret code = lzma_code(&fStream, LZMA_RUN);
        fInput.Consume(fInput.Size() - fStream.avail_in);
        size_t made = kOutputSize - fStream.avail_out;
        // A failure is told after the bytes before it are handed out.
        if (code == LZMA_STREAM_END)
            fInBlock = false;
        else if (code != LZMA_OK && !(code == LZMA_BUF_ERROR && more))
            Fail(code == LZMA_MEM_ERROR ? B_NO_MEMORY : B_BAD_DATA, lzma_text(code));
        else if (!more && made == 0)
            InputEnded(false, kTruncated);
        // When there is nothing to hand out, as for an empty block or bytes before fSkipTo, the
        // loop goes round again, and a failure just set is returned there.
        ssize_t size = 0;
        if (HandOut(fOutput.get(), made, buffer, &size))
            return size;
    }
}
