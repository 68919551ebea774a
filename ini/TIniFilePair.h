#pragma once
/// TIniFilePair: one key and its value inside a section.
///
/// Stored compactly: the pair, its key and its first value share one allocation sized to the texts.
/// A later, longer value moves to a buffer of its own. Texts never hold more than the document's
/// line length L bytes; the section cuts them before they get here.

#include <support/SupportDefs.h>

#include <cstddef>

class TIniFilePair {
public:
    ~TIniFilePair();
    TIniFilePair(const TIniFilePair&) = delete;
    TIniFilePair& operator=(const TIniFilePair&) = delete;
    /// Pairs come from their section; delete releases the whole block.
    static void operator delete(void* memory);

    /// The key, as stored when the pair was created.
    const char* Key() const { return reinterpret_cast<const char*>(this + 1); }
    /// The value.
    const char* Value() const { return value; }

    /// Hash of the key for the section's index.
    uint32 NameHash() const { return hash; }
    /// The name the section's index compares: the key.
    const char* IndexName() const { return Key(); }

private:
    // Only the section makes and edits pairs: it knows L and cuts the texts first.
    friend class TIniFileSection;

    /// A new pair holding copies of the first keyLength bytes of key and valueLength bytes of value.
    static TIniFilePair* Create(const char* key, size_t keyLength, const char* value, size_t valueLength);
    /// Replaces the value with the first length bytes of text.
    void SetValue(const char* text, size_t length);

    TIniFilePair(uint32 hash, char* value, size_t capacity) noexcept;
    char* InlineValue() const;

    char* value;
    uint32 hash;
    /// Bytes the current value buffer holds before its NUL.
    uint32 valueCapacity;
};
