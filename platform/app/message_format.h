#pragma once
// The byte layout of a flattened BMessage and the helpers that read and write it; private to the
// platform library (Message.cpp and MessageFlattening.cpp).
// The layout itself is documented in Message.h.

#include <storage/entry_ref.h>
#include <support/SupportDefs.h>
#include <support/TypeConstants.h>

#include <cstring>
#include <type_traits>
#include <vector>

namespace message_format {

inline constexpr uint32 kMagic = 0x4B4D5347;
inline constexpr uint16 kVersion = 1;
inline constexpr size_t kHeaderSize = 24;
inline constexpr size_t kFieldHeaderSize = 16;
inline constexpr uint16 kFieldFixedSize = 0x1;
inline constexpr uint32 kNullName = 0xFFFFFFFF;
inline constexpr const char* kSpecifiersField = "specifiers";

// The exact value size of the well-known fixed-size types, 0 for every other type.
inline size_t fixed_size_of(type_code type) {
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
inline bool is_structured_variable(type_code type) {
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
inline std::vector<char> encode_ref(const entry_ref& ref) {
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
inline bool decode_ref(const char* data, size_t size, entry_ref* out) {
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

} // namespace message_format
