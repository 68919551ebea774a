/*
 * Keeps a message's data as a list of named fields, each holding one or more items of a single
 * type as raw bytes, and turns C++ values into those bytes and back. The public Add, Find, Replace
 * and Has methods are thin: they encode or decode, and leave lookup and checks to AddValue,
 * FindValue and ReplaceValue. Nested messages and specifiers are stored as flattened copies, so
 * fNestingDepth, the name index, the current specifier and its cache must be kept in step with the
 * fields. Content and delivery state are separate: copying takes the content only, while the reply
 * slot or reply address that SendReply uses belongs to the one message that was delivered.
 */
#include <app/Message.h>

#include <app/Handler.h>
#include <app/Looper.h>
#include <app/MessageField.h>
#include <app/Messenger.h>
#include <app/ReplySlot.h>
#include <app/message_format.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <type_traits>

using namespace message_format;

namespace {

// The stored form of the fixed-size accessor types: integers little-endian, pointers as 8
// little-endian bytes, bool as one byte 0 or 1, floats (also those of BPoint and BRect) in their
// machine form.
template <typename T> struct Fixed {
    static constexpr size_t kSize = sizeof(T);
    // Goes through the unsigned type of the same width, so an int16 of -2 is written as 0xFFFE and
    // the cast in Decode turns it back into -2.
    static void Encode(T value, char* out) { put_le(out, std::make_unsigned_t<T>(value)); }
    static T Decode(const char* in) { return T(get_le<std::make_unsigned_t<T>>(in)); }
};

// Copies with memcpy in both directions because the byte buffers are plain char arrays with no
// promised alignment for T.
template <typename T> struct MachineFixed {
    static constexpr size_t kSize = sizeof(T);
    static void Encode(T value, char* out) { memcpy(out, &value, sizeof(T)); }
    static T Decode(const char* in) {
        T value;
        memcpy(&value, in, sizeof(T));
        return value;
    }
};

// Floating-point types cannot use the general template, since std::make_unsigned_t accepts only
// integer and enumeration types other than bool.
template <> struct Fixed<float> : MachineFixed<float> {};

template <> struct Fixed<double> : MachineFixed<double> {};

// bool needs its own form because std::make_unsigned_t rejects it. Any non-zero byte reads back as
// true, so bytes that came in through AddData need not be exactly 1.
template <> struct Fixed<bool> {
    static constexpr size_t kSize = 1;
    static void Encode(bool value, char* out) { out[0] = value ? 1 : 0; }
    static bool Decode(const char* in) { return in[0] != 0; }
};

template <> struct Fixed<void*> {
    // Eight bytes whatever the size of a pointer on the platform, so the item size does not depend
    // on it. Encode takes a const pointer because AddPointer and ReplacePointer do.
    static constexpr size_t kSize = 8;
    static void Encode(const void* value, char* out) {
        put_le(out, uint64(reinterpret_cast<uintptr_t>(value)));
    }
    static void* Decode(const char* in) { return reinterpret_cast<void*>(uintptr_t(get_le<uint64>(in))); }
};

template <> struct Fixed<BPoint> {
    // Stored as x, then y, copied one by one so that the stored form does not depend on how BPoint
    // lays out its members.
    static constexpr size_t kSize = 8;
    static void Encode(BPoint point, char* out) {
        float values[2] = {point.x, point.y};
        memcpy(out, values, sizeof(values));
    }
    static BPoint Decode(const char* in) {
        float values[2];
        memcpy(values, in, sizeof(values));
        return BPoint(values[0], values[1]);
    }
};

template <> struct Fixed<BRect> {
    // The order is left, top, right, bottom; PrintIndented reads the four floats in the same
    // order, so the two must change together.
    static constexpr size_t kSize = 16;
    static void Encode(BRect rect, char* out) {
        float values[4] = {rect.left, rect.top, rect.right, rect.bottom};
        memcpy(out, values, sizeof(values));
    }
    static BRect Decode(const char* in) {
        float values[4];
        memcpy(values, in, sizeof(values));
        return BRect(values[0], values[1], values[2], values[3]);
    }
};

// Prints a code as four characters when each of its bytes is printable, otherwise in hex:
// 0x41424344 gives 'ABCD' and 1 gives 0x00000001. Masking with 0xFF keeps the argument of isprint
// in the range it is defined for.
void print_what(uint32 what) {
    bool printable = true;
    for (int shift = 24; shift >= 0; shift -= 8)
        printable = printable && isprint(int((what >> shift) & 0xFF));
    if (printable)
        printf("'%c%c%c%c'", char(what >> 24), char(what >> 16), char(what >> 8), char(what));
    else
        printf("0x%08" PRIx32, what);
}

} // namespace

BMessage::BMessage() = default;

BMessage::BMessage(uint32 what) : what(what) {}

// The reply slot, reply address, target and delivered flag are not taken over, so a copy cannot
// answer the sender of the original.
BMessage::BMessage(const BMessage& other) {
    CopyContent(other);
}

// BLooper relies on this when it deletes handled and dropped messages. SendReply leaves the slot
// set, so this null answer also reaches the slot of a message that was already replied to.
BMessage::~BMessage() {
    // A sender blocked in SendMessage must learn that no answer will come.
    if (fReplySlot)
        fReplySlot->Answer(nullptr);
}

BMessage& BMessage::operator=(const BMessage& other) {
    // Assigning to itself must be caught here, because CopyContent clears the fields before it
    // reads the other message's. The delivery state of the assigned-to message stays as it was.
    if (this != &other)
        CopyContent(other);
    return *this;
}

// Replaces the whole content with a deep copy; other must not be this message.
void BMessage::CopyContent(const BMessage& other) {
    what = other.what;
    fFields.clear();
    fFields.reserve(other.fFields.size());
    for (const auto& field : other.fFields)
        fFields.push_back(std::make_unique<Field>(*field));
    // The index holds positions, and these are the same in the copy because the fields were added
    // in the same order.
    fFieldIndex = other.fFieldIndex;
    fCurrentSpecifier = other.fCurrentSpecifier;
    fNestingDepth = other.fNestingDepth;
    // The cache belongs to the old content. It is dropped rather than copied, as
    // GetCurrentSpecifier rebuilds it on demand.
    fSpecifierCache.reset();
}

namespace {
// Up to this many fields a message is searched by a scan and keeps no index.
constexpr size_t kScannedFields = 8;
} // namespace

// Must run after any change that shifts positions or alters a name. An empty index means "scan the
// fields", so it is either complete or empty, never partly filled.
void BMessage::ReindexFields() {
    fFieldIndex.clear();
    if (fFields.size() <= kScannedFields)
        return;
    for (size_t i = 0; i < fFields.size(); i++)
        fFieldIndex.emplace(fFields[i]->name, i);
}

// Returns the number of fields when there is no such name, which callers use as the "not found"
// mark. The name must not be null.
size_t BMessage::FieldPosition(const char* name) const {
    if (fFieldIndex.empty()) {
        for (size_t i = 0; i < fFields.size(); i++) {
            if (fFields[i]->name == name)
                return i;
        }
        return fFields.size();
    }
    auto it = fFieldIndex.find(name);
    return it == fFieldIndex.end() ? fFields.size() : it->second;
}

// The fields are allocated one by one, so the pointer survives the growth of the list; it ends
// when the field is removed or the content is replaced.
BMessage::Field* BMessage::FindField(const char* name) {
    if (name == nullptr)
        return nullptr;
    const size_t position = FieldPosition(name);
    return position < fFields.size() ? fFields[position].get() : nullptr;
}

const BMessage::Field* BMessage::FindField(const char* name) const {
    // Casting const away is harmless here, as the non-const lookup changes nothing.
    return const_cast<BMessage*>(this)->FindField(name);
}

// --- information ---

status_t BMessage::GetInfo(type_code typeRequested, int32 index, const char** nameFound, type_code* typeFound,
                           int32* countFound) const {
    // The index counts only the fields that match the requested type, in the order they were
    // added. With fields of type int32, string and int32, asking for int32 at index 1 finds the
    // third one.
    if (index < 0)
        return B_BAD_INDEX;
    int32 seen = 0;
    for (const auto& field : fFields) {
        if (typeRequested != B_ANY_TYPE && field->type != typeRequested)
            continue;
        if (seen++ == index) {
            // The name is lent, not copied: it points into the field and goes stale when the field
            // is renamed or removed.
            if (nameFound)
                *nameFound = field->name.c_str();
            if (typeFound)
                *typeFound = field->type;
            if (countFound)
                *countFound = int32(field->count);
            return B_OK;
        }
    }
    // No match at all is a type error; some matches but too few is an index error. An empty
    // message therefore gives B_BAD_TYPE even for B_ANY_TYPE.
    return seen == 0 ? status_t(B_BAD_TYPE) : status_t(B_BAD_INDEX);
}

// Same lookup for callers with a non-const name pointer. The text still belongs to the message and
// must not be written to.
status_t BMessage::GetInfo(type_code typeRequested, int32 index, char** nameFound, type_code* typeFound,
                           int32* countFound) const {
    const char* name = nullptr;
    status_t status = GetInfo(typeRequested, index, &name, typeFound, countFound);
    if (status == B_OK && nameFound)
        *nameFound = const_cast<char*>(name);
    return status;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const {
    if (name == nullptr)
        return B_BAD_VALUE;
    const Field* field = FindField(name);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    if (typeFound)
        *typeFound = field->type;
    if (countFound)
        *countFound = int32(field->count);
    return B_OK;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const {
    // The cast picks the overload that takes an item count; a bare nullptr would fit both the
    // int32 and the bool version.
    status_t status = GetInfo(name, typeFound, static_cast<int32*>(nullptr));
    // The second lookup cannot return null, since GetInfo has just found the name.
    if (status == B_OK && fixedSize)
        *fixedSize = FindField(name)->fixedSize;
    return status;
}

int32 BMessage::CountNames(type_code type) const {
    if (type == B_ANY_TYPE)
        return int32(fFields.size());
    return int32(
        std::count_if(fFields.begin(), fFields.end(), [type](const auto& f) { return f->type == type; }));
}

bool BMessage::IsEmpty() const {
    return fFields.empty();
}

// True for codes made of an underscore and three capital letters, such as '_ABC' (0x5F414243). The
// uint8 casts cut out one byte each and keep negative values away from isupper.
bool BMessage::IsSystem() const {
    char first = char(what >> 24);
    return first == '_' && isupper(uint8(what >> 16)) && isupper(uint8(what >> 8)) && isupper(uint8(what));
}

bool BMessage::IsReply() const {
    return fIsReply;
}

status_t BMessage::Rename(const char* oldName, const char* newName) {
    if (oldName == nullptr || newName == nullptr)
        return B_BAD_VALUE;
    Field* field = FindField(oldName);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    // Comes after the lookup, so renaming a missing field to its own name still fails, and before
    // the next check, which would otherwise find the field itself and report the name as in use.
    if (strcmp(oldName, newName) == 0)
        return B_OK;
    if (FindField(newName) != nullptr)
        return B_NAME_IN_USE;
    field->name = newName;
    // The index still lists the field under its old name, so it is rebuilt.
    ReindexFields();
    return B_OK;
}

// Fields are compared position by position, so two messages with the same fields added in a
// different order count as different. Delivery state plays no part.
bool BMessage::HasSameData(const BMessage& other) const {
    if (what != other.what || fCurrentSpecifier != other.fCurrentSpecifier ||
        fFields.size() != other.fFields.size())
        return false;
    for (size_t i = 0; i < fFields.size(); i++) {
        if (!(*fFields[i] == *other.fFields[i]))
            return false;
    }
    return true;
}

void BMessage::PrintToStream() const {
    PrintIndented(0);
    fflush(stdout);
}

// Each level indents by four spaces and its items by four more, so the closing brace of a nested
// message lines up with the item that holds it.
void BMessage::PrintIndented(int depth) const {
    std::string indent(size_t(depth) * 4, ' ');
    printf("BMessage(");
    print_what(what);
    printf(") {\n");
    for (const auto& field : fFields) {
        for (uint32 i = 0; i < field->count; i++) {
            size_t size;
            const char* item = field->Item(i, &size);
            printf("%s    %s[%" PRIu32 "] = ", indent.c_str(), field->name.c_str(), i);
            switch (field->type) {
            case B_STRING_TYPE:
                // The stored size includes the terminating zero byte, so "abc" is held as 4 bytes
                // and reported as 3. AddString and CheckValue see to it that a string has at least
                // that one byte, which keeps the subtraction from wrapping.
                printf("string(\"%s\", %zu bytes)\n", item, size - 1);
                break;
            case B_BOOL_TYPE:
                printf("bool(%s)\n", item[0] ? "true" : "false");
                break;
            case B_INT8_TYPE:
                printf("int8(%d)\n", int(int8(item[0])));
                break;
            case B_INT16_TYPE:
                printf("int16(%d)\n", int(int16(get_le<uint16>(item))));
                break;
            case B_INT32_TYPE:
                printf("int32(%" PRId32 ")\n", int32(get_le<uint32>(item)));
                break;
            case B_INT64_TYPE:
                printf("int64(%" PRId64 ")\n", int64(get_le<uint64>(item)));
                break;
            case B_FLOAT_TYPE: {
                float value;
                // Copied rather than read through a cast pointer, because an item may start at any
                // address within its field.
                memcpy(&value, item, 4);
                printf("float(%g)\n", double(value));
                break;
            }
            case B_DOUBLE_TYPE: {
                double value;
                memcpy(&value, item, 8);
                printf("double(%g)\n", value);
                break;
            }
            case B_POINTER_TYPE:
                printf("pointer(0x%" PRIx64 ")\n", get_le<uint64>(item));
                break;
            case B_RECT_TYPE: {
                float r[4];
                memcpy(r, item, 16);
                printf("BRect(%g, %g, %g, %g)\n", double(r[0]), double(r[1]), double(r[2]), double(r[3]));
                break;
            }
            case B_POINT_TYPE: {
                float p[2];
                memcpy(p, item, 8);
                printf("BPoint(%g, %g)\n", double(p[0]), double(p[1]));
                break;
            }
            case B_REF_TYPE: {
                entry_ref ref;
                decode_ref(item, size, &ref);
                printf("entry_ref(\"%s\")\n", ref.path().c_str());
                break;
            }
            case B_MESSAGE_TYPE: {
                // Nested messages are kept flattened, so one has to be rebuilt before it can print
                // itself. Its first line continues the "name[i] = " already written.
                BMessage nested;
                if (nested.Unflatten(item, ssize_t(size)) == B_OK)
                    nested.PrintIndented(depth + 1);
                else
                    printf("BMessage(unreadable)\n");
                break;
            }
            // Types without a case of their own, such as messengers and the unsigned integers,
            // show only their type code and size.
            default:
                printf("type ");
                print_what(field->type);
                printf(", %zu bytes\n", size);
                break;
            }
        }
    }
    printf("%s}\n", indent.c_str());
}

// --- adding ---

status_t BMessage::AddValue(const char* name, type_code type, const void* data, size_t size, bool fixedSize) {
    // Each Add method ends here. The first value fixes the field's type and whether its items have
    // a fixed size; later values must agree. The bytes are handed to the field as they are, so
    // content checks belong in the callers.
    if (name == nullptr || (data == nullptr && size > 0))
        return B_BAD_VALUE;
    // Keeps the item size plus a header within 32 bits.
    if (size > UINT32_MAX - kHeaderSize)
        return B_NO_MEMORY;
    Field* field = FindField(name);
    if (field != nullptr) {
        if (field->type != type)
            return B_BAD_TYPE;
        // Items of a fixed-size field must all have the size of the first one: after a 4-byte
        // item, an 8-byte item is refused.
        if (field->fixedSize != fixedSize || (fixedSize && field->itemSize != size))
            return B_BAD_VALUE;
        // Counts and indexes are handed out as int32, so a field may not grow past what that type
        // can hold.
        if (field->count == uint32(INT32_MAX))
            return B_NO_MEMORY;
        field->Append(data, size);
        return B_OK;
    }
    // An empty item is allowed only in a field of variable size.
    if (fixedSize && size == 0)
        return B_BAD_VALUE;
    auto created = std::make_unique<Field>();
    created->name = name;
    created->type = type;
    created->fixedSize = fixedSize;
    created->itemSize = fixedSize ? size : 0;
    created->Append(data, size);
    fFields.push_back(std::move(created));
    // With an index in place the new field is simply entered. Without one, the field that takes
    // the list past kScannedFields, the ninth, triggers the first build.
    if (!fFieldIndex.empty())
        fFieldIndex.emplace(fFields.back()->name, fFields.size() - 1);
    else if (fFields.size() > kScannedFields)
        ReindexFields();
    return B_OK;
}

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool isFixedSize, int32 count) {
    // numBytes covers all count items together, laid end to end: 12 bytes with a count of 3 are
    // three items of 4 bytes.
    if (name == nullptr || data == nullptr || numBytes < 0 || count < 1)
        return B_BAD_VALUE;
    // A type with a known size overrides the caller's isFixedSize; for types where this is 0 the
    // caller's word stands, unless the type is a structured one, which is variable in any case.
    size_t knownSize = fixed_size_of(type);
    if (knownSize != 0)
        isFixedSize = true;
    if (is_structured_variable(type))
        isFixedSize = false;
    // Variable-size items cannot be told apart in one buffer, so they are added one per call.
    if (!isFixedSize && count != 1)
        return B_BAD_VALUE;
    if (isFixedSize && size_t(numBytes) % size_t(count) != 0)
        return B_BAD_VALUE;
    size_t itemSize = size_t(numBytes) / size_t(count);
    // Catches a wrong count or length for known types: 6 bytes with a count of 1 are not an int32.
    if (knownSize != 0 && itemSize != knownSize)
        return B_BAD_VALUE;
    const char* bytes = static_cast<const char*>(data);
    int32 nestedDepth = 0;
    // Runs before anything is added, so malformed bytes leave the message unchanged.
    if (CheckValue(type, bytes, size_t(numBytes), &nestedDepth) != B_OK)
        return B_BAD_VALUE;
    for (int32 i = 0; i < count; i++) {
        status_t status = AddValue(name, type, bytes + size_t(i) * itemSize, itemSize, isFixedSize);
        if (status != B_OK)
            return status;
    }
    // The new item sits one level below this message, hence the added 1; see AddMessage, which
    // keeps the same account.
    if (type == B_MESSAGE_TYPE)
        fNestingDepth = std::max(fNestingDepth, nestedDepth + 1);
    return B_OK;
}

status_t BMessage::AddString(const char* name, const char* string) {
    if (string == nullptr)
        return B_BAD_VALUE;
    // The terminating zero byte is stored too, which lets FindString hand out the stored bytes as
    // a C string. An empty string takes one byte.
    return AddValue(name, B_STRING_TYPE, string, strlen(string) + 1, false);
}

// The length is measured again with strlen, so text after a zero byte inside the BString is not
// stored.
status_t BMessage::AddString(const char* name, const BString& string) {
    return AddString(name, string.String());
}

// Writes the handler's address to bytes 0 to 7 and the looper's to bytes 8 to 15; FindMessenger
// reads the same layout. The addresses mean something only within this process.
void BMessage::EncodeMessenger(const BMessenger& messenger, char* out) {
    put_le<uint64>(out, uint64(reinterpret_cast<uintptr_t>(messenger.fHandler)));
    put_le<uint64>(out + 8, uint64(reinterpret_cast<uintptr_t>(messenger.fLooper)));
}

status_t BMessage::AddMessenger(const char* name, const BMessenger& messenger) {
    char bytes[16];
    EncodeMessenger(messenger, bytes);
    return AddValue(name, B_MESSENGER_TYPE, bytes, 16, true);
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref) {
    if (ref == nullptr)
        return B_BAD_VALUE;
    // The length of an encoded ref varies, so the field is of variable size and its items may
    // differ in length.
    std::vector<char> bytes = encode_ref(*ref);
    return AddValue(name, B_REF_TYPE, bytes.data(), bytes.size(), false);
}

// Types other than these three pass without a look. For a string only the last byte matters, so
// zero bytes further in are accepted. nestedDepth is meant for message values; callers set it to 0
// first.
status_t BMessage::CheckValue(type_code type, const char* bytes, size_t size, int32* nestedDepth) {
    // Values of these types must read back safely later, so they are checked like flattened input.
    if (type == B_STRING_TYPE && (size == 0 || bytes[size - 1] != '\0'))
        return B_BAD_VALUE;
    if (type == B_REF_TYPE && !decode_ref(bytes, size, nullptr))
        return B_BAD_VALUE;
    if (type == B_MESSAGE_TYPE && ParseFlat(bytes, size, 1, nullptr, nestedDepth) != B_OK)
        return B_BAD_VALUE;
    return B_OK;
}

status_t BMessage::FlattenNested(const BMessage* message, std::vector<char>* bytes) {
    // A message of depth d ends up at d + 1 inside its new parent, so the limit is tested against
    // that sum before anything is written.
    if (message == nullptr || message->fNestingDepth + 1 > kMaxNestingDepth)
        return B_BAD_VALUE;
    ssize_t size = message->FlattenedSize();
    // A negative size is an error code and is passed on as the status.
    if (size < 0)
        return status_t(size);
    // The buffer must have its full size first, since WriteFlat gets only a pointer to it.
    bytes->resize(static_cast<size_t>(size));
    message->WriteFlat(bytes->data());
    return B_OK;
}

// Stores a flattened snapshot, so later changes to the added message do not show here. The bytes
// are made before any field is touched, which also lets a message be added to itself.
status_t BMessage::AddMessage(const char* name, const BMessage* message) {
    std::vector<char> bytes;
    status_t status = FlattenNested(message, &bytes);
    if (status != B_OK)
        return status;
    status = AddValue(name, B_MESSAGE_TYPE, bytes.data(), bytes.size(), false);
    // A message with nothing nested has depth 0; adding it makes its parent 1, and adding that
    // parent to another makes 2. Removing or replacing the deepest item does not lower the value,
    // so treat it as an upper bound.
    if (status == B_OK)
        fNestingDepth = std::max(fNestingDepth, message->fNestingDepth + 1);
    return status;
}

// --- removing ---

status_t BMessage::RemoveData(const char* name, int32 index) {
    if (name == nullptr || index < 0)
        return B_BAD_VALUE;
    Field* field = FindField(name);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    if (uint32(index) >= field->count)
        return B_BAD_INDEX;
    // Taking out the last item removes the field, so that no field without items is left behind.
    if (field->count == 1)
        return RemoveName(name);
    field->Remove(uint32(index));
    // Keeps the current specifier inside the field: with three specifiers and the last one (2)
    // current, removing one leaves two and moves the current one to 1. A value already lower, -1
    // included, stays.
    if (strcmp(name, kSpecifiersField) == 0)
        fCurrentSpecifier = std::min(fCurrentSpecifier, int32(field->count) - 1);
    // Needed even when the current index did not change, as the items behind the removed one have
    // moved down.
    fSpecifierCache.reset();
    return B_OK;
}

status_t BMessage::RemoveName(const char* name) {
    if (name == nullptr)
        return B_BAD_VALUE;
    const size_t position = FieldPosition(name);
    if (position == fFields.size())
        return B_NAME_NOT_FOUND;
    fFields.erase(fFields.begin() + ptrdiff_t(position));
    // The fields behind the gap have moved down by one, so stored positions are wrong until the
    // rebuild; this also drops the index when few enough fields remain.
    ReindexFields();
    if (strcmp(name, kSpecifiersField) == 0)
        fCurrentSpecifier = -1;
    fSpecifierCache.reset();
    return B_OK;
}

// Clears the data only. The code in what and the delivery state stay, so a received message can
// still be replied to afterwards.
status_t BMessage::MakeEmpty() {
    fFields.clear();
    fFieldIndex.clear();
    fCurrentSpecifier = -1;
    fNestingDepth = 0;
    fSpecifierCache.reset();
    return B_OK;
}

// --- finding ---

status_t BMessage::FindValue(const char* name, type_code type, int32 index, const void** data,
                             ssize_t* size) const {
    // The one lookup behind the Find and Has methods. Errors come in a fixed order: name, then
    // type, then index. On success data points into the field, without a copy, and holds only
    // until the message is changed.
    if (name == nullptr)
        return B_BAD_VALUE;
    const Field* field = FindField(name);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    if (type != B_ANY_TYPE && field->type != type)
        return B_BAD_TYPE;
    if (index < 0 || uint32(index) >= field->count)
        return B_BAD_INDEX;
    size_t itemSize;
    const char* item = field->Item(uint32(index), &itemSize);
    // Both outputs may be null; HasData uses that to test for presence alone.
    if (data)
        *data = item;
    if (size)
        *size = ssize_t(itemSize);
    return B_OK;
}

status_t BMessage::FindFixed(const char* name, type_code type, int32 index, void* out, size_t size) const {
    const void* data;
    ssize_t found;
    status_t status = FindValue(name, type, index, &data, &found);
    if (status != B_OK)
        return status;
    // Tested after the lookup, so a missing field is reported as such even when out is null.
    // Callers turn their own null target into a null out to get B_BAD_VALUE from here.
    if (out == nullptr)
        return B_BAD_VALUE;
    // Guards the copy into the caller's buffer, which has room for exactly size bytes.
    if (size_t(found) != size)
        return B_BAD_DATA;
    memcpy(out, data, size);
    return B_OK;
}

status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const {
    if (data == nullptr || numBytes == nullptr)
        return B_BAD_VALUE;
    return FindValue(name, type, index, data, numBytes);
}

status_t BMessage::FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const {
    return FindData(name, type, 0, data, numBytes);
}

// The text stays owned by the message; use the BString versions for a copy that outlives it.
status_t BMessage::FindString(const char* name, int32 index, const char** string) const {
    const void* data;
    ssize_t size;
    status_t status = FindValue(name, B_STRING_TYPE, index, &data, &size);
    if (status != B_OK)
        return status;
    if (string == nullptr)
        return B_BAD_VALUE;
    *string = static_cast<const char*>(data);
    return B_OK;
}
status_t BMessage::FindString(const char* name, const char** string) const {
    return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, BString* string) const {
    const char* text;
    status_t status = FindString(name, index, &text);
    if (status != B_OK)
        return status;
    if (string == nullptr)
        return B_BAD_VALUE;
    string->SetTo(text);
    return B_OK;
}
status_t BMessage::FindString(const char* name, BString* string) const {
    return FindString(name, 0, string);
}

status_t BMessage::FindMessenger(const char* name, int32 index, BMessenger* messenger) const {
    char bytes[16];
    // A null messenger is passed on as a null buffer, which makes FindFixed fail, so the block
    // below never runs with one.
    status_t status = FindFixed(name, B_MESSENGER_TYPE, index, messenger ? bytes : nullptr, 16);
    if (status == B_OK) {
        // Raw addresses only; BMessenger checks them against the live loopers before any use.
        messenger->fHandler = reinterpret_cast<BHandler*>(uintptr_t(get_le<uint64>(bytes)));
        messenger->fLooper = reinterpret_cast<BLooper*>(uintptr_t(get_le<uint64>(bytes + 8)));
    }
    return status;
}
status_t BMessage::FindMessenger(const char* name, BMessenger* messenger) const {
    return FindMessenger(name, 0, messenger);
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const {
    const void* data;
    ssize_t size;
    status_t status = FindValue(name, B_REF_TYPE, index, &data, &size);
    if (status != B_OK)
        return status;
    if (ref == nullptr)
        return B_BAD_VALUE;
    // Decoded into a local first, so the caller's ref keeps its old value when the bytes cannot be
    // read.
    entry_ref decoded;
    if (!decode_ref(static_cast<const char*>(data), size_t(size), &decoded))
        return B_BAD_DATA;
    *ref = decoded;
    return B_OK;
}
status_t BMessage::FindRef(const char* name, entry_ref* ref) const {
    return FindRef(name, 0, ref);
}

status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const {
    const void* data;
    ssize_t size;
    status_t status = FindValue(name, B_MESSAGE_TYPE, index, &data, &size);
    if (status != B_OK)
        return status;
    if (message == nullptr)
        return B_BAD_VALUE;
    // Reading a nested message into the very message that holds it would replace the fields while
    // their bytes are being read, so it is unflattened aside and then assigned.
    if (message == this) {
        BMessage copy;
        status = copy.Unflatten(static_cast<const char*>(data), size);
        if (status == B_OK)
            *message = copy;
        return status;
    }
    return message->Unflatten(static_cast<const char*>(data), size);
}
status_t BMessage::FindMessage(const char* name, BMessage* message) const {
    return FindMessage(name, 0, message);
}

// --- replacing ---

status_t BMessage::ReplaceValue(const char* name, type_code type, int32 index, const void* data,
                                size_t size) {
    // Changes an existing item and never creates a field or item. An item in a variable-size field
    // may change its length; in a fixed-size field it may not.
    if (name == nullptr || (data == nullptr && size > 0))
        return B_BAD_VALUE;
    Field* field = FindField(name);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    if (field->type != type)
        return B_BAD_TYPE;
    if (index < 0 || uint32(index) >= field->count)
        return B_BAD_INDEX;
    if (field->fixedSize && size != field->itemSize)
        return B_BAD_VALUE;
    field->Replace(uint32(index), data, size);
    // The replaced item may be the specifier that is cached.
    fSpecifierCache.reset();
    return B_OK;
}

status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
                               ssize_t numBytes) {
    if (data == nullptr || numBytes < 0)
        return B_BAD_VALUE;
    int32 nestedDepth = 0;
    // New bytes pass the same checks as in AddData, so replacing cannot bring in a string without
    // its end or an unreadable nested message.
    if (CheckValue(type, static_cast<const char*>(data), size_t(numBytes), &nestedDepth) != B_OK)
        return B_BAD_VALUE;
    status_t status = ReplaceValue(name, type, index, data, size_t(numBytes));
    if (status == B_OK && type == B_MESSAGE_TYPE)
        fNestingDepth = std::max(fNestingDepth, nestedDepth + 1);
    return status;
}

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes) {
    return ReplaceData(name, type, 0, data, numBytes);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const char* string) {
    if (string == nullptr)
        return B_BAD_VALUE;
    return ReplaceValue(name, B_STRING_TYPE, index, string, strlen(string) + 1);
}
status_t BMessage::ReplaceString(const char* name, const char* string) {
    return ReplaceString(name, 0, string);
}
status_t BMessage::ReplaceString(const char* name, int32 index, const BString& string) {
    return ReplaceString(name, index, string.String());
}
status_t BMessage::ReplaceString(const char* name, const BString& string) {
    return ReplaceString(name, 0, string.String());
}

status_t BMessage::ReplaceMessenger(const char* name, int32 index, const BMessenger& messenger) {
    char bytes[16];
    EncodeMessenger(messenger, bytes);
    return ReplaceValue(name, B_MESSENGER_TYPE, index, bytes, 16);
}
status_t BMessage::ReplaceMessenger(const char* name, const BMessenger& messenger) {
    return ReplaceMessenger(name, 0, messenger);
}

status_t BMessage::ReplaceRef(const char* name, int32 index, const entry_ref* ref) {
    if (ref == nullptr)
        return B_BAD_VALUE;
    std::vector<char> bytes = encode_ref(*ref);
    return ReplaceValue(name, B_REF_TYPE, index, bytes.data(), bytes.size());
}
status_t BMessage::ReplaceRef(const char* name, const entry_ref* ref) {
    return ReplaceRef(name, 0, ref);
}

status_t BMessage::ReplaceMessage(const char* name, int32 index, const BMessage* message) {
    std::vector<char> bytes;
    // Flattened before the old item is touched, so a failure here changes nothing and a message
    // may replace an item of itself.
    status_t status = FlattenNested(message, &bytes);
    if (status != B_OK)
        return status;
    status = ReplaceValue(name, B_MESSAGE_TYPE, index, bytes.data(), bytes.size());
    if (status == B_OK)
        fNestingDepth = std::max(fNestingDepth, message->fNestingDepth + 1);
    return status;
}
status_t BMessage::ReplaceMessage(const char* name, const BMessage* message) {
    return ReplaceMessage(name, 0, message);
}

// --- has ---

bool BMessage::HasData(const char* name, type_code type, int32 index) const {
    // With B_ANY_TYPE any field of that name will do, as long as it has an item at index.
    return FindValue(name, type, index, nullptr, nullptr) == B_OK;
}
bool BMessage::HasString(const char* name, int32 index) const {
    return HasData(name, B_STRING_TYPE, index);
}
bool BMessage::HasMessenger(const char* name, int32 index) const {
    return HasData(name, B_MESSENGER_TYPE, index);
}
bool BMessage::HasRef(const char* name, int32 index) const {
    return HasData(name, B_REF_TYPE, index);
}
bool BMessage::HasMessage(const char* name, int32 index) const {
    return HasData(name, B_MESSAGE_TYPE, index);
}

// --- fixed-size types ---

// These accessors differ only in name, C++ type and type code. In is what Add and Replace take, Out
// what Find writes (they differ for pointers only).
#define KESTRUNE_FIXED_ACCESSORS(Name, In, Out, TypeCode)                                                    \
    status_t BMessage::Add##Name(const char* name, In value) {                                               \
        char bytes[Fixed<Out>::kSize];                                                                       \
        Fixed<Out>::Encode(value, bytes);                                                                    \
        return AddValue(name, TypeCode, bytes, sizeof(bytes), true);                                         \
    }                                                                                                        \
    status_t BMessage::Find##Name(const char* name, int32 index, Out* value) const {                         \
        char bytes[Fixed<Out>::kSize];                                                                       \
        status_t status = FindFixed(name, TypeCode, index, value ? bytes : nullptr, sizeof(bytes));          \
        if (status == B_OK)                                                                                  \
            *value = Fixed<Out>::Decode(bytes);                                                              \
        return status;                                                                                       \
    }                                                                                                        \
    status_t BMessage::Find##Name(const char* name, Out* value) const {                                      \
        return Find##Name(name, 0, value);                                                                   \
    }                                                                                                        \
    status_t BMessage::Replace##Name(const char* name, int32 index, In value) {                              \
        char bytes[Fixed<Out>::kSize];                                                                       \
        Fixed<Out>::Encode(value, bytes);                                                                    \
        return ReplaceValue(name, TypeCode, index, bytes, sizeof(bytes));                                    \
    }                                                                                                        \
    status_t BMessage::Replace##Name(const char* name, In value) {                                           \
        return Replace##Name(name, 0, value);                                                                \
    }                                                                                                        \
    bool BMessage::Has##Name(const char* name, int32 index) const {                                          \
        return HasData(name, TypeCode, index);                                                               \
    }

// Each line below generates the Add, Find, Replace and Has methods of one type. Find leaves the
// caller's value alone on failure. The type code must match exactly: a value added with AddInt32
// gives B_BAD_TYPE to FindInt64, even though it would fit.
KESTRUNE_FIXED_ACCESSORS(Rect, BRect, BRect, B_RECT_TYPE)
KESTRUNE_FIXED_ACCESSORS(Point, BPoint, BPoint, B_POINT_TYPE)
KESTRUNE_FIXED_ACCESSORS(Int8, int8, int8, B_INT8_TYPE)
KESTRUNE_FIXED_ACCESSORS(UInt8, uint8, uint8, B_UINT8_TYPE)
KESTRUNE_FIXED_ACCESSORS(Int16, int16, int16, B_INT16_TYPE)
KESTRUNE_FIXED_ACCESSORS(UInt16, uint16, uint16, B_UINT16_TYPE)
KESTRUNE_FIXED_ACCESSORS(Int32, int32, int32, B_INT32_TYPE)
KESTRUNE_FIXED_ACCESSORS(UInt32, uint32, uint32, B_UINT32_TYPE)
KESTRUNE_FIXED_ACCESSORS(Int64, int64, int64, B_INT64_TYPE)
KESTRUNE_FIXED_ACCESSORS(UInt64, uint64, uint64, B_UINT64_TYPE)
KESTRUNE_FIXED_ACCESSORS(Bool, bool, bool, B_BOOL_TYPE)
KESTRUNE_FIXED_ACCESSORS(Float, float, float, B_FLOAT_TYPE)
KESTRUNE_FIXED_ACCESSORS(Double, double, double, B_DOUBLE_TYPE)
KESTRUNE_FIXED_ACCESSORS(Pointer, const void*, void*, B_POINTER_TYPE)
#undef KESTRUNE_FIXED_ACCESSORS

// --- specifiers ---

status_t BMessage::AddSpecifier(const BMessage* specifier) {
    // Specifiers are the items of one nested-message field, and fCurrentSpecifier is an index into
    // it, with -1 for none. The newest one becomes current.
    if (specifier == nullptr)
        return B_BAD_VALUE;
    status_t status = AddMessage(kSpecifiersField, specifier);
    if (status != B_OK)
        return status;
    // The field must exist after a successful AddMessage, so the lookup needs no check. A third
    // specifier makes the count 3 and the current index 2.
    fCurrentSpecifier = int32(FindField(kSpecifiersField)->count) - 1;
    fSpecifierCache.reset();
    return B_OK;
}

status_t BMessage::AddSpecifier(const char* property) {
    if (property == nullptr)
        return B_BAD_VALUE;
    // A local message is enough, since adding it stores a flattened copy.
    BMessage specifier(B_DIRECT_SPECIFIER);
    specifier.AddString("property", property);
    return AddSpecifier(&specifier);
}

status_t BMessage::AddSpecifier(const char* property, int32 index) {
    if (property == nullptr)
        return B_BAD_VALUE;
    BMessage specifier(B_INDEX_SPECIFIER);
    specifier.AddString("property", property);
    // The index is stored as given, negative values included; what it means is up to the receiver.
    specifier.AddInt32("index", index);
    return AddSpecifier(&specifier);
}

status_t BMessage::AddSpecifier(const char* property, int32 index, int32 range) {
    // Only a negative range is refused; zero is accepted.
    if (property == nullptr || range < 0)
        return B_BAD_VALUE;
    BMessage specifier(B_RANGE_SPECIFIER);
    specifier.AddString("property", property);
    specifier.AddInt32("index", index);
    specifier.AddInt32("range", range);
    return AddSpecifier(&specifier);
}

status_t BMessage::AddSpecifier(const char* property, const char* name) {
    if (property == nullptr || name == nullptr)
        return B_BAD_VALUE;
    BMessage specifier(B_NAME_SPECIFIER);
    specifier.AddString("property", property);
    specifier.AddString("name", name);
    return AddSpecifier(&specifier);
}

status_t BMessage::SetCurrentSpecifier(int32 index) {
    const Field* field = FindField(kSpecifiersField);
    // A field under this name that holds something other than messages cannot serve as a list of
    // specifiers.
    if (field == nullptr || field->type != B_MESSAGE_TYPE)
        return B_BAD_SCRIPT_SYNTAX;
    if (index < 0 || uint32(index) >= field->count)
        return B_BAD_INDEX;
    // May point at a specifier that was popped before, since popping leaves the items in place.
    fCurrentSpecifier = index;
    fSpecifierCache.reset();
    return B_OK;
}

status_t BMessage::GetCurrentSpecifier(int32* index, BMessage* specifier, int32* form,
                                       const char** property) const {
    // Decodes the current specifier on the first call and answers later calls from the cache.
    // Whatever changes the current index or an existing item must therefore reset fSpecifierCache.
    if (fCurrentSpecifier < 0)
        return B_BAD_SCRIPT_SYNTAX;
    if (!fSpecifierCache) {
        // Built aside and moved in only on success, so a specifier that cannot be read leaves no
        // half-filled cache.
        auto cache = std::make_unique<BMessage>();
        status_t status = FindMessage(kSpecifiersField, fCurrentSpecifier, cache.get());
        if (status != B_OK)
            return B_BAD_SCRIPT_SYNTAX;
        fSpecifierCache = std::move(cache);
    }
    if (index)
        *index = fCurrentSpecifier;
    if (specifier)
        *specifier = *fSpecifierCache;
    if (form)
        *form = int32(fSpecifierCache->what);
    // The text belongs to the cached message and goes stale at the next cache reset, for instance
    // by PopSpecifier. When there is no property, the call fails although the outputs above are
    // already set.
    if (property) {
        const char* text = nullptr;
        if (fSpecifierCache->FindString("property", &text) != B_OK)
            return B_BAD_SCRIPT_SYNTAX;
        *property = text;
    }
    return B_OK;
}

// Tells whether a specifier is current, not whether the field exists: after the last one is popped
// this is false while the items remain.
bool BMessage::HasSpecifiers() const {
    return fCurrentSpecifier >= 0;
}

status_t BMessage::PopSpecifier() {
    if (fCurrentSpecifier < 0)
        return B_BAD_VALUE;
    // Only the index moves and the items stay. With two specifiers it goes from 1 to 0 to -1,
    // after which a further call gives B_BAD_VALUE.
    fCurrentSpecifier--;
    fSpecifierCache.reset();
    return B_OK;
}

// --- delivery and replies ---

void BMessage::ClearDelivery() {
    // Lets go of the reply slot without calling Answer on it, unlike the destructor, and leaves
    // the content alone.
    fReplySlot.reset();
    fReplyHandler = nullptr;
    fReplyLooper = nullptr;
    fTarget = nullptr;
    // Makes the looper send the message to its preferred handler, or handle it itself when it has
    // none, instead of looking for fTarget.
    fUsePreferredTarget = true;
    fDelivered = false;
    fIsReply = false;
}

// BLooper::Loop sets the flag just before it dispatches the message, so one that still waits in a
// queue says false.
bool BMessage::WasDelivered() const {
    return fDelivered;
}

// Only a message with a reply slot can have a waiting sender; one that was merely posted has a
// reply address at most.
bool BMessage::IsSourceWaiting() const {
    return fReplySlot && fReplySlot->IsWaiting();
}

bool BMessage::IsSourceRemote() const {
    return false;
}

// Built from the stored addresses, both null when no reply address was given. The handler or
// looper may have gone since the message was sent, so the result is not proof that either still
// exists.
BMessenger BMessage::ReturnAddress() const {
    BMessenger messenger;
    messenger.fHandler = fReplyHandler;
    messenger.fLooper = fReplyLooper;
    return messenger;
}

status_t BMessage::SendReply(uint32 command, BHandler* replyTo) {
    BMessage reply(command);
    return SendReply(&reply, replyTo);
}

status_t BMessage::SendReply(BMessage* reply, BHandler* replyTo, bigtime_t timeout) {
    // There are two ways back. A sender blocked on the reply slot is answered through it, and the
    // time-out plays no part; otherwise the reply is delivered like a message to the stored reply
    // address. The caller keeps its own reply in both cases.
    if (reply == nullptr)
        return B_BAD_VALUE;
    if (fReplySlot) {
        // The copy starts without delivery state, so a message that was itself received can be
        // sent on as a reply without carrying its old route along.
        auto copy = std::make_unique<BMessage>(*reply);
        copy->fIsReply = true;
        // Lets the receiver of the reply answer in turn. The looper is looked up now, so a handler
        // that is in no looper leaves it null and an answer to this reply fails with B_BAD_REPLY.
        if (replyTo != nullptr) {
            copy->fReplyHandler = replyTo;
            copy->fReplyLooper = replyTo->Looper();
        }
        return fReplySlot->Answer(copy.release());
    }
    // Neither a waiting sender nor a reply address: there is nowhere to send the reply.
    if (fReplyLooper == nullptr)
        return B_BAD_REPLY;
    BMessage* copy = new BMessage(*reply);
    copy->fIsReply = true;
    if (replyTo != nullptr) {
        copy->fReplyHandler = replyTo;
        copy->fReplyLooper = replyTo->Looper();
    }
    status_t status = ReturnAddress().Deliver(copy, timeout);
    // Any failure to deliver, a time-out included, reaches the caller as B_BAD_REPLY.
    return status == B_OK ? status : status_t(B_BAD_REPLY);
}
