/*
 * Wraps a std::string in the platform's string interface, counting in int32 bytes. The std::string
 * is the object's single piece of state, so copying, moving and destruction are left to the
 * defaults. The inline accessors and comparisons read it directly, while comparisons with a C
 * string go through Compare.
 */
#pragma once
/// BString: an owned, growable byte string that is always NUL-terminated.

#include <support/SupportDefs.h>

#include <string>

class BString {
public:
    BString() = default;
    BString(const char* string);
    /// Takes at most maxLength bytes of string.
    BString(const char* string, int32 maxLength);
    // A copy has its own bytes, so changing one string leaves the other as it was.
    BString(const BString&) = default;
    // Being noexcept lets std::vector move strings, not copy them, when it grows.
    BString(BString&&) noexcept = default;
    BString& operator=(const BString&) = default;
    BString& operator=(BString&&) noexcept = default;
    BString& operator=(const char* string);
    BString& operator=(char c);

    // The pointer belongs to this string: changing or destroying the string can invalidate it, so
    // copy the bytes to keep them longer.
    const char* String() const { return fData.c_str(); }
    // Counts bytes, not characters, without the closing NUL: "é" in UTF-8 gives 2.
    int32 Length() const { return int32(fData.size()); }
    int32 CountChars() const;

    BString& SetTo(const char* string);
    BString& SetTo(const char* string, int32 maxLength);
    BString& SetTo(const BString& string);
    BString& SetTo(char c, int32 count);

    BString& operator+=(const BString& string);
    BString& operator+=(const char* string);
    BString& operator+=(char c);
    BString& Append(const BString& string);
    BString& Append(const char* string);
    BString& Append(const char* string, int32 length);
    BString& Append(char c, int32 count);
    BString& Prepend(const char* string);
    BString& Prepend(const BString& string);
    BString& Insert(const char* string, int32 position);
    BString& Insert(char c, int32 count, int32 position);

    BString& Truncate(int32 newLength, bool lazy = true);
    BString& Remove(int32 from, int32 length);
    BString& RemoveFirst(const char* string);
    BString& RemoveAll(const char* string);
    BString& ReplaceFirst(const char* replaceThis, const char* withThis);
    BString& ReplaceAll(const char* replaceThis, const char* withThis, int32 fromOffset = 0);
    BString& MoveInto(BString& into, int32 from, int32 length);
    BString& CopyInto(BString& into, int32 from, int32 length) const;
    void CopyInto(char* into, int32 from, int32 length) const;

    int32 FindFirst(const char* string, int32 fromOffset = 0) const;
    int32 FindFirst(char c, int32 fromOffset = 0) const;
    int32 FindLast(const char* string) const;
    int32 FindLast(const char* string, int32 beforeOffset) const;
    int32 FindLast(char c) const;
    int32 FindLast(char c, int32 beforeOffset) const;
    int32 IFindFirst(const char* string, int32 fromOffset = 0) const;

    int Compare(const BString& string) const;
    int Compare(const char* string) const;
    int Compare(const char* string, int32 length) const;
    int ICompare(const BString& string) const;
    int ICompare(const char* string) const;
    int ICompare(const char* string, int32 length) const;

    // Compares lengths and all bytes, so a NUL inside the string counts as content.
    bool operator==(const BString& string) const { return fData == string.fData; }
    bool operator==(const char* string) const { return Compare(string) == 0; }
    bool operator!=(const BString& string) const { return !(*this == string); }
    bool operator!=(const char* string) const { return !(*this == string); }
    // Orders by unsigned byte value, not by language rules: "Z" (0x5a) sorts before "a" (0x61).
    bool operator<(const BString& string) const { return fData < string.fData; }
    bool operator<(const char* string) const { return Compare(string) < 0; }
    bool operator>(const BString& string) const { return fData > string.fData; }

    // The index is not checked and must lie from 0 to Length(); at Length() it reads the closing
    // NUL.
    char operator[](int32 index) const { return fData[size_t(index)]; }
    char ByteAt(int32 index) const;

    BString& ToUpper();
    BString& ToLower();
    BString& Capitalize();

    /// Direct access to the bytes: at least maxLength bytes are writable until UnlockBuffer, which
    /// takes the length from its argument or, when it is negative, from the first NUL.
    char* LockBuffer(int32 maxLength);
    BString& UnlockBuffer(int32 length = -1);

    /// The standard string behind it, for code that works with the standard library.
    const std::string& Std() const { return fData; }

private:
    std::string fData;
};

// A member operator needs a BString on its left, so these cover comparisons that have the C string
// there.
bool operator==(const char* a, const BString& b);
bool operator!=(const char* a, const BString& b);
