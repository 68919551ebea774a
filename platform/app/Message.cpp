#include <app/Message.h>

#include <app/Handler.h>
#include <app/Looper.h>
#include <app/Messenger.h>
#include <app/ReplySlot.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

constexpr uint32 kMagic = 0x4B4D5347;
constexpr uint16 kVersion = 1;
constexpr size_t kHeaderSize = 24;
constexpr size_t kFieldHeaderSize = 16;
constexpr uint16 kFieldFixedSize = 0x1;
constexpr uint32 kNullName = 0xFFFFFFFF;
constexpr const char* kSpecifiersField = "specifiers";

// The exact value size of the well-known fixed-size types, 0 for every other type.
size_t fixed_size_of(type_code type) {
    switch (type) {
    case B_BOOL_TYPE:
    case B_INT8_TYPE:
    case B_UINT8_TYPE:
    case B_CHAR_TYPE:
        return 1;
    case B_INT16_TYPE:
    case B_UINT16_TYPE:
        return 2;
    case B_INT32_TYPE:
    case B_UINT32_TYPE:
    case B_FLOAT_TYPE:
    case B_RGB_COLOR_TYPE:
        return 4;
    case B_INT64_TYPE:
    case B_UINT64_TYPE:
    case B_DOUBLE_TYPE:
    case B_OFF_T_TYPE:
    case B_SIZE_T_TYPE:
    case B_SSIZE_T_TYPE:
    case B_TIME_TYPE:
    case B_POINTER_TYPE:
    case B_POINT_TYPE:
        return 8;
    case B_RECT_TYPE:
    case B_MESSENGER_TYPE:
        return 16;
    default:
        return 0;
    }
}

// Types whose values always vary in size and whose bytes must follow their own rules.
bool is_structured_variable(type_code type) {
    return type == B_STRING_TYPE || type == B_MESSAGE_TYPE || type == B_REF_TYPE;
}

// Little-endian integers of any width, for the flattened form and the stored field values.
template <typename T> void put_le(char* out, T value) {
    static_assert(std::is_unsigned_v<T>);
    for (size_t i = 0; i < sizeof(T); i++)
        out[i] = char(uint64(value) >> (8 * i));
}

template <typename T> T get_le(const char* in) {
    static_assert(std::is_unsigned_v<T>);
    uint64 value = 0;
    for (size_t i = sizeof(T); i-- > 0;)
        value = (value << 8) | uint8(in[i]);
    return T(value);
}

// The stored form of the fixed-size accessor types: integers little-endian, pointers as 8
// little-endian bytes, bool as one byte 0 or 1, floats (also those of BPoint and BRect) in their
// machine form.
template <typename T> struct Fixed {
    static constexpr size_t kSize = sizeof(T);
    static void Encode(T value, char* out) { put_le(out, std::make_unsigned_t<T>(value)); }
    static T Decode(const char* in) { return T(get_le<std::make_unsigned_t<T>>(in)); }
};

template <typename T> struct MachineFixed {
    static constexpr size_t kSize = sizeof(T);
    static void Encode(T value, char* out) { memcpy(out, &value, sizeof(T)); }
    static T Decode(const char* in) {
        T value;
        memcpy(&value, in, sizeof(T));
        return value;
    }
};

template <> struct Fixed<float> : MachineFixed<float> {};

template <> struct Fixed<double> : MachineFixed<double> {};

template <> struct Fixed<bool> {
    static constexpr size_t kSize = 1;
    static void Encode(bool value, char* out) { out[0] = value ? 1 : 0; }
    static bool Decode(const char* in) { return in[0] != 0; }
};

template <> struct Fixed<void*> {
    static constexpr size_t kSize = 8;
    static void Encode(const void* value, char* out) {
        put_le(out, uint64(reinterpret_cast<uintptr_t>(value)));
    }
    static void* Decode(const char* in) { return reinterpret_cast<void*>(uintptr_t(get_le<uint64>(in))); }
};

template <> struct Fixed<BPoint> {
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

// A bounded cursor over hostile bytes: every read first checks what remains.
class Reader {
public:
    Reader(const char* data, size_t size) : fData(data), fLeft(size) {}

    size_t Left() const { return fLeft; }
    template <typename T> bool Get(T* value) {
        if (fLeft < sizeof(T))
            return false;
        *value = get_le<T>(fData);
        Skip(sizeof(T));
        return true;
    }
    bool Take(uint64 size, const char** bytes) {
        if (size > fLeft)
            return false;
        *bytes = fData;
        Skip(size_t(size));
        return true;
    }

private:
    void Skip(size_t size) {
        fData += size;
        fLeft -= size;
    }
    const char* fData;
    size_t fLeft;
};

// entry_ref values: int64 device, int64 directory, name, directory_path (each uint32 length + bytes).
std::vector<char> encode_ref(const entry_ref& ref) {
    size_t nameLength = ref.name ? strlen(ref.name) : 0;
    std::vector<char> out(16 + 4 + nameLength + 4 + ref.directory_path.size());
    char* p = out.data();
    put_le<uint64>(p, uint64(ref.device));
    put_le<uint64>(p + 8, uint64(ref.directory));
    p += 16;
    put_le<uint32>(p, ref.name ? uint32(nameLength) : kNullName);
    p += 4;
    memcpy(p, ref.name ? ref.name : "", nameLength);
    p += nameLength;
    put_le<uint32>(p, uint32(ref.directory_path.size()));
    memcpy(p + 4, ref.directory_path.data(), ref.directory_path.size());
    return out;
}

// Checks an encoded ref; with out, also fills it.
bool decode_ref(const char* data, size_t size, entry_ref* out) {
    Reader reader(data, size);
    uint64 device, directory;
    uint32 nameLength, pathLength;
    const char* name = nullptr;
    const char* path = nullptr;
    if (!reader.Get(&device) || !reader.Get(&directory) || !reader.Get(&nameLength))
        return false;
    bool nullName = nameLength == kNullName;
    if (!nullName && !reader.Take(nameLength, &name))
        return false;
    if (!reader.Get(&pathLength) || !reader.Take(pathLength, &path) || reader.Left() != 0)
        return false;
    if ((name && memchr(name, 0, nameLength)) || memchr(path, 0, pathLength))
        return false;
    if (out) {
        out->device = dev_t(device);
        out->directory = ino_t(directory);
        if (out->set_name(nullName ? nullptr : std::string(name, nameLength).c_str()) != B_OK)
            return false;
        out->directory_path.assign(path, pathLength);
    }
    return true;
}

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

// One field: its values in one contiguous store. Fixed-size values sit back to back; variable-size
// values too, with ends[i] the end offset of value i.
struct BMessage::Field {
    std::string name;
    type_code type = 0;
    bool fixedSize = true;
    size_t itemSize = 0;
    uint32 count = 0;
    std::vector<char> data;
    std::vector<size_t> ends;

    // Never NULL, also for an empty value, so that callers may hand it to memcpy.
    const char* Item(uint32 index, size_t* size) const {
        static const char kEmpty[1] = {0};
        if (data.empty()) {
            *size = 0;
            return kEmpty;
        }
        if (fixedSize) {
            *size = itemSize;
            return data.data() + index * itemSize;
        }
        size_t start = index == 0 ? 0 : ends[index - 1];
        *size = ends[index] - start;
        return data.data() + start;
    }

    void Append(const void* bytes, size_t size) {
        data.insert(data.end(), static_cast<const char*>(bytes), static_cast<const char*>(bytes) + size);
        if (!fixedSize)
            ends.push_back(data.size());
        count++;
    }

    void Replace(uint32 index, const void* bytes, size_t size) {
        size_t oldSize;
        Item(index, &oldSize);
        size_t start = fixedSize ? index * itemSize : (index == 0 ? 0 : ends[index - 1]);
        if (size == oldSize) {
            if (size > 0)
                memcpy(data.data() + start, bytes, size);
            return;
        }
        data.erase(data.begin() + start, data.begin() + start + oldSize);
        data.insert(data.begin() + start, static_cast<const char*>(bytes),
                    static_cast<const char*>(bytes) + size);
        for (uint32 i = index; i < count; i++)
            ends[i] = ends[i] - oldSize + size;
    }

    void Remove(uint32 index) {
        size_t size;
        Item(index, &size);
        size_t start = fixedSize ? index * itemSize : (index == 0 ? 0 : ends[index - 1]);
        data.erase(data.begin() + start, data.begin() + start + size);
        if (!fixedSize) {
            ends.erase(ends.begin() + index);
            for (uint32 i = index; i < ends.size(); i++)
                ends[i] -= size;
        }
        count--;
    }

    size_t FlattenedSize() const {
        size_t size = kFieldHeaderSize + name.size() + data.size();
        return size + (fixedSize ? 4 : 4 * size_t(count));
    }

    bool operator==(const Field& other) const {
        return name == other.name && type == other.type && fixedSize == other.fixedSize &&
               itemSize == other.itemSize && count == other.count && data == other.data && ends == other.ends;
    }
};

BMessage::BMessage() = default;

BMessage::BMessage(uint32 what) : what(what) {}

BMessage::BMessage(const BMessage& other) {
    CopyContent(other);
}

BMessage::~BMessage() {
    // A sender blocked in SendMessage must learn that no answer will come.
    if (fReplySlot)
        fReplySlot->Answer(nullptr);
}

BMessage& BMessage::operator=(const BMessage& other) {
    if (this != &other)
        CopyContent(other);
    return *this;
}

void BMessage::CopyContent(const BMessage& other) {
    what = other.what;
    fFields.clear();
    fFields.reserve(other.fFields.size());
    for (const auto& field : other.fFields)
        fFields.push_back(std::make_unique<Field>(*field));
    fFieldIndex = other.fFieldIndex;
    fCurrentSpecifier = other.fCurrentSpecifier;
    fNestingDepth = other.fNestingDepth;
    fSpecifierCache.reset();
}

void BMessage::ReindexFields() {
    fFieldIndex.clear();
    for (size_t i = 0; i < fFields.size(); i++)
        fFieldIndex.emplace(fFields[i]->name, i);
}

BMessage::Field* BMessage::FindField(const char* name) {
    if (name == nullptr)
        return nullptr;
    auto it = fFieldIndex.find(name);
    return it == fFieldIndex.end() ? nullptr : fFields[it->second].get();
}

const BMessage::Field* BMessage::FindField(const char* name) const {
    return const_cast<BMessage*>(this)->FindField(name);
}

// --- information ---

status_t BMessage::GetInfo(type_code typeRequested, int32 index, const char** nameFound, type_code* typeFound,
                           int32* countFound) const {
    if (index < 0)
        return B_BAD_INDEX;
    int32 seen = 0;
    for (const auto& field : fFields) {
        if (typeRequested != B_ANY_TYPE && field->type != typeRequested)
            continue;
        if (seen++ == index) {
            if (nameFound)
                *nameFound = field->name.c_str();
            if (typeFound)
                *typeFound = field->type;
            if (countFound)
                *countFound = int32(field->count);
            return B_OK;
        }
    }
    return seen == 0 ? status_t(B_BAD_TYPE) : status_t(B_BAD_INDEX);
}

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
    status_t status = GetInfo(name, typeFound, static_cast<int32*>(nullptr));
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
    if (strcmp(oldName, newName) == 0)
        return B_OK;
    if (FindField(newName) != nullptr)
        return B_NAME_IN_USE;
    field->name = newName;
    ReindexFields();
    return B_OK;
}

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
                BMessage nested;
                if (nested.Unflatten(item, ssize_t(size)) == B_OK)
                    nested.PrintIndented(depth + 1);
                else
                    printf("BMessage(unreadable)\n");
                break;
            }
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
    if (name == nullptr || (data == nullptr && size > 0))
        return B_BAD_VALUE;
    if (size > UINT32_MAX - kHeaderSize)
        return B_NO_MEMORY;
    Field* field = FindField(name);
    if (field != nullptr) {
        if (field->type != type)
            return B_BAD_TYPE;
        if (field->fixedSize != fixedSize || (fixedSize && field->itemSize != size))
            return B_BAD_VALUE;
        if (field->count == uint32(INT32_MAX))
            return B_NO_MEMORY;
        field->Append(data, size);
        return B_OK;
    }
    if (fixedSize && size == 0)
        return B_BAD_VALUE;
    auto created = std::make_unique<Field>();
    created->name = name;
    created->type = type;
    created->fixedSize = fixedSize;
    created->itemSize = fixedSize ? size : 0;
    created->Append(data, size);
    fFieldIndex.emplace(created->name, fFields.size());
    fFields.push_back(std::move(created));
    return B_OK;
}

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool isFixedSize, int32 count) {
    if (name == nullptr || data == nullptr || numBytes < 0 || count < 1)
        return B_BAD_VALUE;
    size_t knownSize = fixed_size_of(type);
    if (knownSize != 0)
        isFixedSize = true;
    if (is_structured_variable(type))
        isFixedSize = false;
    if (!isFixedSize && count != 1)
        return B_BAD_VALUE;
    if (isFixedSize && size_t(numBytes) % size_t(count) != 0)
        return B_BAD_VALUE;
    size_t itemSize = size_t(numBytes) / size_t(count);
    if (knownSize != 0 && itemSize != knownSize)
        return B_BAD_VALUE;
    const char* bytes = static_cast<const char*>(data);
    int32 nestedDepth = 0;
    if (CheckValue(type, bytes, size_t(numBytes), &nestedDepth) != B_OK)
        return B_BAD_VALUE;
    for (int32 i = 0; i < count; i++) {
        status_t status = AddValue(name, type, bytes + size_t(i) * itemSize, itemSize, isFixedSize);
        if (status != B_OK)
            return status;
    }
    if (type == B_MESSAGE_TYPE)
        fNestingDepth = std::max(fNestingDepth, nestedDepth + 1);
    return B_OK;
}

status_t BMessage::AddString(const char* name, const char* string) {
    if (string == nullptr)
        return B_BAD_VALUE;
    return AddValue(name, B_STRING_TYPE, string, strlen(string) + 1, false);
}

status_t BMessage::AddString(const char* name, const BString& string) {
    return AddString(name, string.String());
}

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
    std::vector<char> bytes = encode_ref(*ref);
    return AddValue(name, B_REF_TYPE, bytes.data(), bytes.size(), false);
}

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
    if (message == nullptr || message->fNestingDepth + 1 > kMaxNestingDepth)
        return B_BAD_VALUE;
    ssize_t size = message->FlattenedSize();
    if (size < 0)
        return status_t(size);
    bytes->resize(static_cast<size_t>(size));
    message->WriteFlat(bytes->data());
    return B_OK;
}

status_t BMessage::AddMessage(const char* name, const BMessage* message) {
    std::vector<char> bytes;
    status_t status = FlattenNested(message, &bytes);
    if (status != B_OK)
        return status;
    status = AddValue(name, B_MESSAGE_TYPE, bytes.data(), bytes.size(), false);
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
    if (field->count == 1)
        return RemoveName(name);
    field->Remove(uint32(index));
    if (strcmp(name, kSpecifiersField) == 0)
        fCurrentSpecifier = std::min(fCurrentSpecifier, int32(field->count) - 1);
    fSpecifierCache.reset();
    return B_OK;
}

status_t BMessage::RemoveName(const char* name) {
    if (name == nullptr)
        return B_BAD_VALUE;
    auto it = fFieldIndex.find(name);
    if (it == fFieldIndex.end())
        return B_NAME_NOT_FOUND;
    fFields.erase(fFields.begin() + ptrdiff_t(it->second));
    ReindexFields();
    if (strcmp(name, kSpecifiersField) == 0)
        fCurrentSpecifier = -1;
    fSpecifierCache.reset();
    return B_OK;
}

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
    if (out == nullptr)
        return B_BAD_VALUE;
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
    fSpecifierCache.reset();
    return B_OK;
}

status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
                               ssize_t numBytes) {
    if (data == nullptr || numBytes < 0)
        return B_BAD_VALUE;
    int32 nestedDepth = 0;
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
    if (specifier == nullptr)
        return B_BAD_VALUE;
    status_t status = AddMessage(kSpecifiersField, specifier);
    if (status != B_OK)
        return status;
    fCurrentSpecifier = int32(FindField(kSpecifiersField)->count) - 1;
    fSpecifierCache.reset();
    return B_OK;
}

status_t BMessage::AddSpecifier(const char* property) {
    if (property == nullptr)
        return B_BAD_VALUE;
    BMessage specifier(B_DIRECT_SPECIFIER);
    specifier.AddString("property", property);
    return AddSpecifier(&specifier);
}

status_t BMessage::AddSpecifier(const char* property, int32 index) {
    if (property == nullptr)
        return B_BAD_VALUE;
    BMessage specifier(B_INDEX_SPECIFIER);
    specifier.AddString("property", property);
    specifier.AddInt32("index", index);
    return AddSpecifier(&specifier);
}

status_t BMessage::AddSpecifier(const char* property, int32 index, int32 range) {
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
    if (field == nullptr || field->type != B_MESSAGE_TYPE)
        return B_BAD_SCRIPT_SYNTAX;
    if (index < 0 || uint32(index) >= field->count)
        return B_BAD_INDEX;
    fCurrentSpecifier = index;
    fSpecifierCache.reset();
    return B_OK;
}

status_t BMessage::GetCurrentSpecifier(int32* index, BMessage* specifier, int32* form,
                                       const char** property) const {
    if (fCurrentSpecifier < 0)
        return B_BAD_SCRIPT_SYNTAX;
    if (!fSpecifierCache) {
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
    if (property) {
        const char* text = nullptr;
        if (fSpecifierCache->FindString("property", &text) != B_OK)
            return B_BAD_SCRIPT_SYNTAX;
        *property = text;
    }
    return B_OK;
}

bool BMessage::HasSpecifiers() const {
    return fCurrentSpecifier >= 0;
}

status_t BMessage::PopSpecifier() {
    if (fCurrentSpecifier < 0)
        return B_BAD_VALUE;
    fCurrentSpecifier--;
    fSpecifierCache.reset();
    return B_OK;
}

// --- flattening ---

ssize_t BMessage::FlattenedSize() const {
    size_t size = kHeaderSize;
    for (const auto& field : fFields)
        size += field->FlattenedSize();
    // The layout counts sizes in 32 bits.
    if (size > UINT32_MAX)
        return B_NO_MEMORY;
    return ssize_t(size);
}

void BMessage::WriteFlat(char* out) const {
    ssize_t total = FlattenedSize();
    put_le<uint32>(out, kMagic);
    put_le<uint16>(out + 4, kVersion);
    put_le<uint16>(out + 6, 0);
    put_le<uint32>(out + 8, uint32(total));
    put_le<uint32>(out + 12, what);
    put_le<uint32>(out + 16, uint32(fCurrentSpecifier));
    put_le<uint32>(out + 20, uint32(fFields.size()));
    char* p = out + kHeaderSize;
    for (const auto& field : fFields) {
        put_le<uint32>(p, field->type);
        put_le<uint16>(p + 4, field->fixedSize ? kFieldFixedSize : 0);
        put_le<uint16>(p + 6, 0);
        put_le<uint32>(p + 8, field->count);
        put_le<uint32>(p + 12, uint32(field->name.size()));
        p += kFieldHeaderSize;
        memcpy(p, field->name.data(), field->name.size());
        p += field->name.size();
        if (field->fixedSize) {
            put_le<uint32>(p, uint32(field->itemSize));
            p += 4;
            if (!field->data.empty())
                memcpy(p, field->data.data(), field->data.size());
            p += field->data.size();
        } else {
            for (uint32 i = 0; i < field->count; i++) {
                size_t size;
                const char* item = field->Item(i, &size);
                put_le<uint32>(p, uint32(size));
                if (size > 0)
                    memcpy(p + 4, item, size);
                p += 4 + size;
            }
        }
    }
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

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const {
    if (stream == nullptr)
        return B_BAD_VALUE;
    ssize_t needed = FlattenedSize();
    if (needed < 0)
        return status_t(needed);
    std::vector<char> buffer(static_cast<size_t>(needed));
    WriteFlat(buffer.data());
    size_t written = 0;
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

status_t BMessage::ParseFlat(const char* data, size_t size, int32 depth, BMessage* out, int32* depthFound) {
    if (depth > kMaxNestingDepth)
        return B_BAD_DATA;
    if (size < kHeaderSize)
        return B_BAD_DATA;
    if (get_le<uint32>(data) != kMagic)
        return B_NOT_A_MESSAGE;
    if (get_le<uint16>(data + 4) != kVersion)
        return B_BAD_VALUE;
    uint32 total = get_le<uint32>(data + 8);
    if (get_le<uint16>(data + 6) != 0 || total < kHeaderSize || total > size)
        return B_BAD_DATA;
    uint32 what = get_le<uint32>(data + 12);
    int32 currentSpecifier = int32(get_le<uint32>(data + 16));
    uint32 fieldCount = get_le<uint32>(data + 20);
    // Every field takes at least a field header and one size word; this bounds the count before
    // anything is reserved for it.
    if (fieldCount > (total - kHeaderSize) / (kFieldHeaderSize + 4))
        return B_BAD_DATA;

    Reader reader(data + kHeaderSize, total - kHeaderSize);
    std::vector<std::unique_ptr<Field>> fields;
    std::unordered_map<std::string, size_t> index;
    if (out) {
        fields.reserve(fieldCount);
        index.reserve(fieldCount);
    }
    std::unordered_map<std::string_view, bool> seenNames;
    seenNames.reserve(fieldCount);
    int32 nesting = 0;
    int32 specifierCount = -1;
    for (uint32 f = 0; f < fieldCount; f++) {
        uint32 type, count, nameLength;
        uint16 flags, reserved;
        const char* name;
        if (!reader.Get(&type) || !reader.Get(&flags) || !reader.Get(&reserved) || !reader.Get(&count) ||
            !reader.Get(&nameLength) || !reader.Take(nameLength, &name))
            return B_BAD_DATA;
        if ((flags & ~kFieldFixedSize) != 0 || reserved != 0 || count == 0 || count > uint32(INT32_MAX))
            return B_BAD_DATA;
        if (memchr(name, 0, nameLength) != nullptr)
            return B_BAD_DATA;
        if (!seenNames.emplace(std::string_view(name, nameLength), true).second)
            return B_BAD_DATA;
        bool fixedSize = (flags & kFieldFixedSize) != 0;
        size_t knownSize = fixed_size_of(type);
        if ((knownSize != 0 && !fixedSize) || (is_structured_variable(type) && fixedSize))
            return B_BAD_DATA;

        std::unique_ptr<Field> field;
        if (out) {
            field = std::make_unique<Field>();
            field->name.assign(name, nameLength);
            field->type = type;
            field->fixedSize = fixedSize;
        }
        if (fixedSize) {
            uint32 itemSize;
            const char* bytes;
            if (!reader.Get(&itemSize) || itemSize == 0 || (knownSize != 0 && itemSize != knownSize))
                return B_BAD_DATA;
            if (!reader.Take(uint64(itemSize) * count, &bytes))
                return B_BAD_DATA;
            if (type == B_BOOL_TYPE) {
                for (uint32 i = 0; i < count; i++) {
                    if (uint8(bytes[i]) > 1)
                        return B_BAD_DATA;
                }
            }
            if (field) {
                field->itemSize = itemSize;
                field->count = count;
                field->data.assign(bytes, bytes + size_t(itemSize) * count);
            }
        } else {
            // Each value needs at least its 4-byte size word.
            if (count > reader.Left() / 4)
                return B_BAD_DATA;
            if (field)
                field->ends.reserve(count);
            for (uint32 i = 0; i < count; i++) {
                uint32 itemSize;
                const char* bytes;
                if (!reader.Get(&itemSize) || !reader.Take(itemSize, &bytes))
                    return B_BAD_DATA;
                if (type == B_STRING_TYPE && (itemSize == 0 || bytes[itemSize - 1] != '\0'))
                    return B_BAD_DATA;
                if (type == B_REF_TYPE && !decode_ref(bytes, itemSize, nullptr))
                    return B_BAD_DATA;
                if (type == B_MESSAGE_TYPE) {
                    int32 nestedDepth = 0;
                    status_t status = ParseFlat(bytes, itemSize, depth + 1, nullptr, &nestedDepth);
                    if (status != B_OK)
                        return status == B_NO_MEMORY ? status : status_t(B_BAD_DATA);
                    if (get_le<uint32>(bytes + 8) != itemSize)
                        return B_BAD_DATA;
                    nesting = std::max(nesting, nestedDepth + 1);
                }
                if (field)
                    field->Append(bytes, itemSize);
            }
        }
        if (nameLength == strlen(kSpecifiersField) && memcmp(name, kSpecifiersField, nameLength) == 0)
            specifierCount = type == B_MESSAGE_TYPE ? int32(count) : 0;
        if (field) {
            index.emplace(field->name, fields.size());
            fields.push_back(std::move(field));
        }
    }
    if (reader.Left() != 0)
        return B_BAD_DATA;
    if (currentSpecifier < -1 || currentSpecifier >= std::max(specifierCount, int32(0)))
        return B_BAD_DATA;
    if (depthFound)
        *depthFound = nesting;
    if (out) {
        out->MakeEmpty();
        out->what = what;
        out->fFields = std::move(fields);
        out->fFieldIndex = std::move(index);
        out->fCurrentSpecifier = currentSpecifier;
        out->fNestingDepth = nesting;
    }
    return B_OK;
}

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

status_t BMessage::Unflatten(BDataIO* stream) {
    auto fail = [this](status_t status) {
        MakeEmpty();
        what = 0;
        return status;
    };
    if (stream == nullptr)
        return fail(B_BAD_VALUE);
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

// --- delivery and replies ---

void BMessage::ClearDelivery() {
    fReplySlot.reset();
    fReplyHandler = nullptr;
    fReplyLooper = nullptr;
    fTarget = nullptr;
    fUsePreferredTarget = true;
    fDelivered = false;
    fIsReply = false;
}

bool BMessage::WasDelivered() const {
    return fDelivered;
}

bool BMessage::IsSourceWaiting() const {
    return fReplySlot && fReplySlot->IsWaiting();
}

bool BMessage::IsSourceRemote() const {
    return false;
}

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
    if (reply == nullptr)
        return B_BAD_VALUE;
    if (fReplySlot) {
        auto copy = std::make_unique<BMessage>(*reply);
        copy->fIsReply = true;
        if (replyTo != nullptr) {
            copy->fReplyHandler = replyTo;
            copy->fReplyLooper = replyTo->Looper();
        }
        return fReplySlot->Answer(copy.release());
    }
    if (fReplyLooper == nullptr)
        return B_BAD_REPLY;
    BMessage* copy = new BMessage(*reply);
    copy->fIsReply = true;
    if (replyTo != nullptr) {
        copy->fReplyHandler = replyTo;
        copy->fReplyLooper = replyTo->Looper();
    }
    status_t status = ReturnAddress().Deliver(copy, timeout);
    return status == B_OK ? status : status_t(B_BAD_REPLY);
}
