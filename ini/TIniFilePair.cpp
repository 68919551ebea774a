/*
 * Keeps a pair's texts in raw memory behind the object and moves only an outgrown value elsewhere.
 * Whether value still equals InlineValue() decides if it needs freeing on its own.
 */
#include <ini/TIniFilePair.h>

#include <ini/ini_name.h>

#include <cstring>
#include <new>

TIniFilePair* TIniFilePair::Create(const char* key, size_t keyLength, const char* value, size_t valueLength) {
    // Key "ab" with value "xyz" needs 3 + 4 bytes after the object, NULs included.
    void* memory = ::operator new(sizeof(TIniFilePair) + keyLength + 1 + valueLength + 1);
    char* text = static_cast<char*>(memory) + sizeof(TIniFilePair);
    std::memcpy(text, key, keyLength);
    text[keyLength] = '\0';
    char* inlineValue = text + keyLength + 1;
    std::memcpy(inlineValue, value, valueLength);
    inlineValue[valueLength] = '\0';
    return new (memory) TIniFilePair(ini_name_hash(key, keyLength), inlineValue, valueLength);
}

TIniFilePair::TIniFilePair(uint32 hash, char* value, size_t capacity) noexcept
    : value(value), hash(hash), valueCapacity(uint32(capacity)) {}

TIniFilePair::~TIniFilePair() {
    if (value != InlineValue())
        delete[] value;
}

// Matches the raw allocation in Create, which is larger than sizeof(TIniFilePair).
void TIniFilePair::operator delete(void* memory) {
    ::operator delete(memory);
}

char* TIniFilePair::InlineValue() const {
    const char* key = Key();
    return const_cast<char*>(key + std::strlen(key) + 1);
}

void TIniFilePair::SetValue(const char* text, size_t length) {
    if (length > valueCapacity) {
        // Copied before the old buffer goes: the new text may be a piece of the old value.
        char* buffer = new char[length + 1];
        std::memcpy(buffer, text, length);
        buffer[length] = '\0';
        if (value != InlineValue())
            delete[] value;
        value = buffer;
        // Capacity never shrinks, so a later shorter value reuses this buffer.
        valueCapacity = uint32(length);
        return;
    }
    // The text may overlap the current value, which memcpy does not allow.
    std::memmove(value, text, length);
    value[length] = '\0';
}
