// Flattening: a BMessage to and from its byte layout (message_format.h).

#include <app/Message.h>

#include <app/MessageField.h>
#include <app/message_format.h>
#include <support/DataIO.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

using namespace message_format;

namespace {

// --- writing ---

char* write_header(char* out, uint32 total, uint32 what, int32 currentSpecifier, uint32 fieldCount) {
    put_le<uint32>(out, kMagic);
    put_le<uint16>(out + 4, kVersion);
    put_le<uint16>(out + 6, 0);
    put_le<uint32>(out + 8, total);
    put_le<uint32>(out + 12, what);
    put_le<uint32>(out + 16, uint32(currentSpecifier));
    put_le<uint32>(out + 20, fieldCount);
    return out + kHeaderSize;
}

// Returns the position just past the field, so WriteFlat can chain calls. The bytes written must
// match MessageField::FlattenedSize, because the buffer was sized from it and nothing here checks
// bounds.
char* write_field(char* p, const MessageField& field) {
    put_le<uint32>(p, field.type);
    put_le<uint16>(p + 4, field.fixedSize ? kFieldFixedSize : 0);
    put_le<uint16>(p + 6, 0);
    put_le<uint32>(p + 8, field.count);
    put_le<uint32>(p + 12, uint32(field.name.size()));
    p += kFieldHeaderSize;
    memcpy(p, field.name.data(), field.name.size());
    p += field.name.size();
    if (field.fixedSize) {
        // Fixed-size values share one size word: three 4-byte values take the word 4 and then 12
        // bytes.
        put_le<uint32>(p, uint32(field.itemSize));
        p += 4;
        // An empty vector may return a null data(), which memcpy must not be given even for zero
        // bytes.
        if (!field.data.empty())
            memcpy(p, field.data.data(), field.data.size());
        return p + field.data.size();
    }
    // Variable-size values carry a size word each, so the ends offsets are not stored. A value of
    // 3 bytes followed by an empty one becomes the word 3, the 3 bytes, then the word 0.
    for (uint32 i = 0; i < field.count; i++) {
        size_t size;
        const char* item = field.Item(i, &size);
        put_le<uint32>(p, uint32(size));
        if (size > 0)
            memcpy(p + 4, item, size);
        p += 4 + size;
    }
    return p;
}

// --- reading: every step checks hostile bytes before it trusts or allocates anything ---

struct FlatHeader {
    // Length of the whole message, header included.
    uint32 total;
    uint32 what;
    int32 currentSpecifier;
    uint32 fieldCount;
};

// The length test comes first because the later reads use fixed offsets into the header. Wrong
// magic, wrong version and damaged sizes each give their own status, and the version is tested
// before any of the other header words are interpreted.
status_t read_header(const char* data, size_t size, FlatHeader* header) {
    if (size < kHeaderSize)
        return B_BAD_DATA;
    if (get_le<uint32>(data) != kMagic)
        return B_NOT_A_MESSAGE;
    if (get_le<uint16>(data + 4) != kVersion)
        return B_BAD_VALUE;
    header->total = get_le<uint32>(data + 8);
    // total may be smaller than size, in which case ParseFlat ignores the bytes after it.
    if (get_le<uint16>(data + 6) != 0 || header->total < kHeaderSize || header->total > size)
        return B_BAD_DATA;
    header->what = get_le<uint32>(data + 12);
    header->currentSpecifier = int32(get_le<uint32>(data + 16));
    header->fieldCount = get_le<uint32>(data + 20);
    // Every field takes at least a field header and one size word; this bounds the count before
    // anything is reserved for it.
    if (header->fieldCount > (header->total - kHeaderSize) / (kFieldHeaderSize + 4))
        return B_BAD_DATA;
    return B_OK;
}

// What the fields read so far add up to. Only a reading parse (keep) builds the fields themselves.
struct ParsedFields {
    // fieldCount must already have passed the bound in read_header, since it decides how much is
    // reserved here.
    ParsedFields(bool keep, uint32 fieldCount) : keep(keep) {
        if (keep) {
            fields.reserve(fieldCount);
            index.reserve(fieldCount);
        }
        seenNames.reserve(fieldCount);
    }

    bool keep;
    std::vector<std::unique_ptr<MessageField>> fields;
    std::unordered_map<std::string, size_t> index;
    // The keys point into the input bytes, so checking for duplicate names copies nothing. The
    // input must outlive this object.
    std::unordered_map<std::string_view, bool> seenNames;
    // Levels of messages below this one: 0 without message values, 1 if those values hold no
    // messages themselves.
    int32 nesting = 0;
    // Stays -1 when there is no kSpecifiersField, and is 0 when that field exists but does not
    // hold messages.
    int32 specifierCount = -1;
};

struct FieldHeader {
    uint32 type;
    uint32 count;
    // Points into the input and has no terminating NUL; use it only together with nameLength.
    const char* name;
    uint32 nameLength;
    bool fixedSize;
    // The exact value size of a well-known type, else 0.
    size_t knownSize;
};

// Checks a nested message's bytes and gives its depth.
using NestedCheck = std::function<status_t(const char* bytes, size_t size, int32* nestedDepth)>;

// Reads in the order write_field writes, with the name straight after its length. A field without
// values is rejected, and the upper limit on count keeps its later conversion to int32 from
// turning negative.
status_t read_field_header(Reader* reader, ParsedFields* parsed, FieldHeader* header) {
    uint16 flags, reserved;
    if (!reader->Get(&header->type) || !reader->Get(&flags) || !reader->Get(&reserved) ||
        !reader->Get(&header->count) || !reader->Get(&header->nameLength) ||
        !reader->Take(header->nameLength, &header->name))
        return B_BAD_DATA;
    if ((flags & ~kFieldFixedSize) != 0 || reserved != 0 || header->count == 0 ||
        header->count > uint32(INT32_MAX))
        return B_BAD_DATA;
    if (memchr(header->name, 0, header->nameLength) != nullptr)
        return B_BAD_DATA;
    // emplace reports false for a name already seen, so a repeated field fails the parse. This
    // also holds in a check-only parse, where no index is built.
    if (!parsed->seenNames.emplace(std::string_view(header->name, header->nameLength), true).second)
        return B_BAD_DATA;
    header->fixedSize = (flags & kFieldFixedSize) != 0;
    header->knownSize = fixed_size_of(header->type);
    // A type with a known size must be flagged as fixed and a structured variable type must not
    // be. Other types may come either way.
    if ((header->knownSize != 0 && !header->fixedSize) ||
        (is_structured_variable(header->type) && header->fixedSize))
        return B_BAD_DATA;
    return B_OK;
}

// With a null field the values are only checked. A zero item size is refused, as it would let a
// huge count pass without any bytes behind it.
status_t read_fixed_values(Reader* reader, const FieldHeader& header, MessageField* field) {
    uint32 itemSize;
    const char* bytes;
    if (!reader->Get(&itemSize) || itemSize == 0 || (header.knownSize != 0 && itemSize != header.knownSize))
        return B_BAD_DATA;
    // The product is formed in 64 bits: 65536 values of 65536 bytes would wrap to 0 in 32 bits and
    // pass as an empty run.
    if (!reader->Take(uint64(itemSize) * header.count, &bytes))
        return B_BAD_DATA;
    if (header.type == B_BOOL_TYPE) {
        for (uint32 i = 0; i < header.count; i++) {
            // Only 0 and 1 are valid in a C++ bool; reading any other byte as one is undefined.
            if (uint8(bytes[i]) > 1)
                return B_BAD_DATA;
        }
    }
    if (field) {
        field->itemSize = itemSize;
        field->count = header.count;
        field->data.assign(bytes, bytes + size_t(itemSize) * header.count);
    }
    return B_OK;
}

// One variable-size value: strings end in NUL, refs decode, nested messages pass the whole check.
status_t check_variable_value(type_code type, const char* bytes, uint32 size, const NestedCheck& checkNested,
                              int32* nesting) {
    // The size == 0 test must come first, because size - 1 would wrap around for an empty value.
    if (type == B_STRING_TYPE && (size == 0 || bytes[size - 1] != '\0'))
        return B_BAD_DATA;
    if (type == B_REF_TYPE && !decode_ref(bytes, size, nullptr))
        return B_BAD_DATA;
    if (type == B_MESSAGE_TYPE) {
        int32 nestedDepth = 0;
        status_t status = checkNested(bytes, size, &nestedDepth);
        // Memory exhaustion is passed on as it is. Other nested failures become B_BAD_DATA, so
        // that a bad inner magic is not reported as if the outer buffer were no message.
        if (status != B_OK)
            return status == B_NO_MEMORY ? status : status_t(B_BAD_DATA);
        // read_header accepts spare bytes after total, but a nested value must fill its slot
        // exactly: a 40-byte value announcing 36 fails here. The read stays in bounds because the
        // nested check has already required a full header.
        if (get_le<uint32>(bytes + 8) != size)
            return B_BAD_DATA;
        *nesting = std::max(*nesting, nestedDepth + 1);
    }
    return B_OK;
}

status_t read_variable_values(Reader* reader, const FieldHeader& header, const NestedCheck& checkNested,
                              MessageField* field, int32* nesting) {
    // Each value needs at least its 4-byte size word.
    if (header.count > reader->Left() / 4)
        return B_BAD_DATA;
    // Reserving is bounded by the input length through the check above.
    if (field)
        field->ends.reserve(header.count);
    for (uint32 i = 0; i < header.count; i++) {
        uint32 itemSize;
        const char* bytes;
        if (!reader->Get(&itemSize) || !reader->Take(itemSize, &bytes))
            return B_BAD_DATA;
        status_t status = check_variable_value(header.type, bytes, itemSize, checkNested, nesting);
        if (status != B_OK)
            return status;
        // Append also advances count and ends, which read_fixed_values sets directly or leaves
        // empty.
        if (field)
            field->Append(bytes, itemSize);
    }
    return B_OK;
}

// Reads one field and, in a keeping parse, adds it to parsed only after all its values have
// passed. A failure midway drops the partly built field through its unique_ptr.
status_t read_field(Reader* reader, const NestedCheck& checkNested, ParsedFields* parsed) {
    FieldHeader header;
    status_t status = read_field_header(reader, parsed, &header);
    if (status != B_OK)
        return status;
    std::unique_ptr<MessageField> field;
    if (parsed->keep) {
        field = std::make_unique<MessageField>();
        field->name.assign(header.name, header.nameLength);
        field->type = header.type;
        field->fixedSize = header.fixedSize;
    }
    status = header.fixedSize
                 ? read_fixed_values(reader, header, field.get())
                 : read_variable_values(reader, header, checkNested, field.get(), &parsed->nesting);
    if (status != B_OK)
        return status;
    if (header.nameLength == strlen(kSpecifiersField) &&
        memcmp(header.name, kSpecifiersField, header.nameLength) == 0)
        parsed->specifierCount = header.type == B_MESSAGE_TYPE ? int32(header.count) : 0;
    if (field) {
        // The index entry goes in before push_back, while fields.size() is still the position the
        // new field will get and field still owns the name.
        parsed->index.emplace(field->name, parsed->fields.size());
        parsed->fields.push_back(std::move(field));
    }
    return B_OK;
}

} // namespace

ssize_t BMessage::FlattenedSize() const {
    size_t size = kHeaderSize;
    for (const auto& field : fFields)
        size += field->FlattenedSize();
    // The layout counts sizes in 32 bits.
    if (size > UINT32_MAX)
        return B_NO_MEMORY;
    return ssize_t(size);
}

// The caller must have seen a non-negative FlattenedSize and provide that many bytes. The cast to
// uint32 would otherwise turn an error code into a length.
void BMessage::WriteFlat(char* out) const {
    char* p = write_header(out, uint32(FlattenedSize()), what, fCurrentSpecifier, uint32(fFields.size()));
    for (const auto& field : fFields)
        p = write_field(p, *field);
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const {
    if (buffer == nullptr)
        return B_BAD_VALUE;
    ssize_t needed = FlattenedSize();
    if (needed < 0)
        return status_t(needed);
    if (size < needed)
        return B_BAD_VALUE;
    WriteFlat(buffer);
    return B_OK;
}

// The message is laid out in memory first, so one that is too large fails before anything reaches
// the stream. A failing write can still leave part of it there. *size is set only on success.
status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const {
    if (stream == nullptr)
        return B_BAD_VALUE;
    ssize_t needed = FlattenedSize();
    if (needed < 0)
        return status_t(needed);
    std::vector<char> buffer(static_cast<size_t>(needed));
    WriteFlat(buffer.data());
    size_t written = 0;
    // Write may take less than it was offered: of 100 bytes it may accept 60, and the next round
    // offers the other 40. A result of 0 ends in an error, as the loop would otherwise never
    // finish.
    while (written < buffer.size()) {
        ssize_t result = stream->Write(buffer.data() + written, buffer.size() - written);
        if (result < 0)
            return status_t(result);
        if (result == 0)
            return B_IO_ERROR;
        written += size_t(result);
    }
    if (size)
        *size = needed;
    return B_OK;
}

// With a null out this only checks, which is how nested messages are handled: their bytes stay
// flattened in the outer field. out is not touched until every check has passed, so a failure
// leaves it as it was.
status_t BMessage::ParseFlat(const char* data, size_t size, int32 depth, BMessage* out, int32* depthFound) {
    if (depth > kMaxNestingDepth)
        return B_BAD_DATA;
    FlatHeader header;
    status_t status = read_header(data, size, &header);
    if (status != B_OK)
        return status;

    // The reader ends at total rather than size, so no field can reach into bytes behind the
    // message.
    Reader reader(data + kHeaderSize, header.total - kHeaderSize);
    ParsedFields parsed(out != nullptr, header.fieldCount);
    // A nested message is checked by this same function, one level deeper.
    const NestedCheck checkNested = [depth](const char* bytes, size_t length, int32* nestedDepth) {
        return ParseFlat(bytes, length, depth + 1, nullptr, nestedDepth);
    };
    for (uint32 f = 0; f < header.fieldCount; f++) {
        status = read_field(&reader, checkNested, &parsed);
        if (status != B_OK)
            return status;
    }
    if (reader.Left() != 0)
        return B_BAD_DATA;
    // -1 means no current specifier. With three specifiers -1 to 2 are accepted; without any, the
    // max turns the limit into 0 and only -1 remains.
    if (header.currentSpecifier < -1 || header.currentSpecifier >= std::max(parsed.specifierCount, int32(0)))
        return B_BAD_DATA;
    if (depthFound)
        *depthFound = parsed.nesting;
    if (out) {
        out->MakeEmpty();
        out->what = header.what;
        out->fFields = std::move(parsed.fields);
        out->fFieldIndex = std::move(parsed.index);
        out->fCurrentSpecifier = header.currentSpecifier;
        out->fNestingDepth = parsed.nesting;
    }
    return B_OK;
}

// Any failure leaves the message empty with what set to 0, never with its former contents. Bytes
// after the announced total are accepted.
status_t BMessage::Unflatten(const char* flatBuffer, ssize_t size) {
    if (flatBuffer == nullptr || size < 0) {
        MakeEmpty();
        what = 0;
        return B_BAD_VALUE;
    }
    status_t status = ParseFlat(flatBuffer, size_t(size), 0, this, nullptr);
    if (status != B_OK) {
        MakeEmpty();
        what = 0;
    }
    return status;
}

// The caller vouches for the buffer: it must hold the header words read here and, if the magic
// matches, as many bytes as the header announces.
status_t BMessage::Unflatten(const char* flatBuffer) {
    if (flatBuffer == nullptr)
        return Unflatten(flatBuffer, 0);
    // Without a size, the header is all there is to go by: read only what it announces.
    if (get_le<uint32>(flatBuffer) != kMagic) {
        MakeEmpty();
        what = 0;
        return B_NOT_A_MESSAGE;
    }
    return Unflatten(flatBuffer, ssize_t(get_le<uint32>(flatBuffer + 8)));
}

// On success exactly the announced number of bytes is consumed, so another message may follow in
// the same stream. After a failure the stream stays wherever reading stopped.
status_t BMessage::Unflatten(BDataIO* stream) {
    auto fail = [this](status_t status) {
        MakeEmpty();
        what = 0;
        return status;
    };
    if (stream == nullptr)
        return fail(B_BAD_VALUE);
    // Collects partial reads. A count below size means the stream ended early; a negative result
    // is the stream's own error.
    auto readFully = [stream](char* buffer, size_t size) -> ssize_t {
        size_t done = 0;
        while (done < size) {
            ssize_t result = stream->Read(buffer + done, size - done);
            if (result < 0)
                return result;
            if (result == 0)
                break;
            done += size_t(result);
        }
        return ssize_t(done);
    };
    std::vector<char> buffer(kHeaderSize);
    ssize_t got = readFully(buffer.data(), kHeaderSize);
    if (got < 0)
        return fail(status_t(got));
    if (size_t(got) < kHeaderSize)
        return fail(B_BAD_DATA);
    if (get_le<uint32>(buffer.data()) != kMagic)
        return fail(B_NOT_A_MESSAGE);
    if (get_le<uint16>(buffer.data() + 4) != kVersion)
        return fail(B_BAD_VALUE);
    uint32 total = get_le<uint32>(buffer.data() + 8);
    if (total < kHeaderSize)
        return fail(B_BAD_DATA);
    // The announced size is not trusted: the buffer grows only as bytes really arrive.
    size_t have = kHeaderSize;
    while (have < total) {
        // The first chunk is at most 64 KiB, and later ones at most double what has arrived. A
        // header announcing 4 GB with nothing behind it costs one 64 KiB chunk.
        size_t chunk = std::min<size_t>(total - have, std::max<size_t>(have, 64 * 1024));
        buffer.resize(have + chunk);
        got = readFully(buffer.data() + have, chunk);
        if (got < 0)
            return fail(status_t(got));
        have += size_t(got);
        if (size_t(got) < chunk)
            return fail(B_BAD_DATA);
    }
    return Unflatten(buffer.data(), ssize_t(have));
}
