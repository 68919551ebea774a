/*
 * Implements a string class over one std::string, with lengths and offsets counted in bytes;
 * CountChars alone counts characters. A null C string counts as empty when set or compared, and
 * leaves the text unchanged when appended, inserted or given to a replacement. Searches return a
 * byte offset, or B_ERROR when nothing matches or an argument is null or negative. LockBuffer
 * hands out the raw bytes for writing, and UnlockBuffer must follow to set the length again.
 */
#include <support/String.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

// Clamps a (from, length) pair to the string's bounds.
void clamp_range(const std::string& s, int32& from, int32& length) {
    // A negative start moves to 0 without shortening length. For "hello", (3, 10) becomes (3, 2)
    // and (-2, 3) becomes (0, 3).
    if (from < 0)
        from = 0;
    if (size_t(from) > s.size())
        from = int32(s.size());
    if (length < 0)
        length = 0;
    length = int32(std::min<size_t>(size_t(length), s.size() - size_t(from)));
}

int sign(int value) {
    // The C comparison functions promise just the sign of their result, so it is reduced to -1, 0
    // or 1.
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

} // namespace

BString::BString(const char* string) : fData(string ? string : "") {}

BString::BString(const char* string, int32 maxLength) {
    SetTo(string, maxLength);
}

BString& BString::operator=(const char* string) {
    return SetTo(string);
}

BString& BString::operator=(char c) {
    fData.assign(1, c);
    return *this;
}

int32 BString::CountChars() const {
    int32 count = 0;
    // In UTF-8 the bytes after the first of a character have the form 10xxxxxx; skipping them
    // counts characters, so the two bytes C3 A9 count as 1.
    for (unsigned char c : fData)
        if ((c & 0xC0) != 0x80)
            count++;
    return count;
}

BString& BString::SetTo(const char* string) {
    fData.assign(string ? string : "");
    return *this;
}

BString& BString::SetTo(const char* string, int32 maxLength) {
    if (string == nullptr || maxLength <= 0) {
        fData.clear();
        return *this;
    }
    // strnlen stops at the terminator or at maxLength, so the source needs no terminator within
    // that length.
    fData.assign(string, strnlen(string, size_t(maxLength)));
    return *this;
}

BString& BString::SetTo(const BString& string) {
    fData = string.fData;
    return *this;
}

BString& BString::SetTo(char c, int32 count) {
    fData.assign(size_t(std::max<int32>(count, 0)), c);
    return *this;
}

BString& BString::operator+=(const BString& string) {
    return Append(string);
}
BString& BString::operator+=(const char* string) {
    return Append(string);
}

BString& BString::operator+=(char c) {
    fData.push_back(c);
    return *this;
}

BString& BString::Append(const BString& string) {
    fData.append(string.fData);
    return *this;
}

BString& BString::Append(const char* string) {
    if (string)
        fData.append(string);
    return *this;
}

BString& BString::Append(const char* string, int32 length) {
    if (string && length > 0)
        fData.append(string, strnlen(string, size_t(length)));
    return *this;
}

BString& BString::Append(char c, int32 count) {
    if (count > 0)
        fData.append(size_t(count), c);
    return *this;
}

BString& BString::Prepend(const char* string) {
    if (string)
        fData.insert(0, string);
    return *this;
}

BString& BString::Prepend(const BString& string) {
    fData.insert(0, string.fData);
    return *this;
}

BString& BString::Insert(const char* string, int32 position) {
    // A position equal to the length appends; one outside the string leaves it unchanged.
    if (string && position >= 0 && size_t(position) <= fData.size())
        fData.insert(size_t(position), string);
    return *this;
}

BString& BString::Insert(char c, int32 count, int32 position) {
    if (count > 0 && position >= 0 && size_t(position) <= fData.size())
        fData.insert(size_t(position), size_t(count), c);
    return *this;
}

// Only shortens, with a negative length taken as 0; the unnamed flag has no effect.
BString& BString::Truncate(int32 newLength, bool) {
    if (newLength < 0)
        newLength = 0;
    if (size_t(newLength) < fData.size())
        fData.resize(size_t(newLength));
    return *this;
}

BString& BString::Remove(int32 from, int32 length) {
    clamp_range(fData, from, length);
    fData.erase(size_t(from), size_t(length));
    return *this;
}

BString& BString::RemoveFirst(const char* string) {
    return ReplaceFirst(string, "");
}

BString& BString::RemoveAll(const char* string) {
    return ReplaceAll(string, "");
}

BString& BString::ReplaceFirst(const char* replaceThis, const char* withThis) {
    if (replaceThis == nullptr || *replaceThis == '\0' || withThis == nullptr)
        return *this;
    size_t at = fData.find(replaceThis);
    if (at != std::string::npos)
        fData.replace(at, strlen(replaceThis), withThis);
    return *this;
}

BString& BString::ReplaceAll(const char* replaceThis, const char* withThis, int32 fromOffset) {
    // An empty pattern would match at every step and the loop below would not end.
    if (replaceThis == nullptr || *replaceThis == '\0' || withThis == nullptr || fromOffset < 0)
        return *this;
    size_t patternLength = strlen(replaceThis);
    size_t replacementLength = strlen(withThis);
    size_t at = size_t(fromOffset);
    while ((at = fData.find(replaceThis, at)) != std::string::npos) {
        fData.replace(at, patternLength, withThis);
        // Goes on after the inserted text, so a replacement that contains the pattern is not
        // matched again: "a" to "aa" turns "aba" into "aabaa".
        at += replacementLength;
    }
    return *this;
}

BString& BString::MoveInto(BString& into, int32 from, int32 length) {
    // CopyInto clamps its own copies of from and length, so Remove gets the original range. When
    // into is this string, it already holds just the range, and removing would cut it a second
    // time.
    CopyInto(into, from, length);
    if (&into != this)
        Remove(from, length);
    return *this;
}

BString& BString::CopyInto(BString& into, int32 from, int32 length) const {
    clamp_range(fData, from, length);
    // Built aside first, because into may be this string.
    std::string part = fData.substr(size_t(from), size_t(length));
    into.fData = std::move(part);
    return const_cast<BString&>(*this);
}

void BString::CopyInto(char* into, int32 from, int32 length) const {
    if (into == nullptr)
        return;
    clamp_range(fData, from, length);
    // No terminator is added; into needs room for the clamped length.
    memcpy(into, fData.data() + from, size_t(length));
}

int32 BString::FindFirst(const char* string, int32 fromOffset) const {
    if (string == nullptr || fromOffset < 0)
        return B_ERROR;
    size_t at = fData.find(string, size_t(fromOffset));
    return at == std::string::npos ? B_ERROR : int32(at);
}

int32 BString::FindFirst(char c, int32 fromOffset) const {
    if (fromOffset < 0)
        return B_ERROR;
    size_t at = fData.find(c, size_t(fromOffset));
    return at == std::string::npos ? B_ERROR : int32(at);
}

int32 BString::FindLast(const char* string) const {
    if (string == nullptr)
        return B_ERROR;
    size_t at = fData.rfind(string);
    return at == std::string::npos ? B_ERROR : int32(at);
}

int32 BString::FindLast(const char* string, int32 beforeOffset) const {
    if (string == nullptr || beforeOffset < 0)
        return B_ERROR;
    size_t patternLength = strlen(string);
    // Keeps the subtraction below from wrapping. The whole match must end at or before
    // beforeOffset: in "abcabc", "abc" before 6 is found at 3, before 5 at 0.
    if (patternLength > size_t(beforeOffset))
        return B_ERROR;
    size_t at = fData.rfind(string, size_t(beforeOffset) - patternLength);
    return at == std::string::npos ? B_ERROR : int32(at);
}

int32 BString::FindLast(char c) const {
    size_t at = fData.rfind(c);
    return at == std::string::npos ? B_ERROR : int32(at);
}

int32 BString::FindLast(char c, int32 beforeOffset) const {
    // Only offsets below beforeOffset count, so 0 leaves nothing to search and would wrap the
    // subtraction.
    if (beforeOffset <= 0)
        return B_ERROR;
    size_t at = fData.rfind(c, size_t(beforeOffset) - 1);
    return at == std::string::npos ? B_ERROR : int32(at);
}

int32 BString::IFindFirst(const char* string, int32 fromOffset) const {
    if (string == nullptr || fromOffset < 0)
        return B_ERROR;
    // Searches upper-case copies; the conversion replaces byte for byte, so the offset found fits
    // the original text.
    BString upperSelf(*this);
    BString upperPattern(string);
    upperSelf.ToUpper();
    upperPattern.ToUpper();
    return upperSelf.FindFirst(upperPattern.String(), fromOffset);
}

// Compares all bytes, while the overloads that take a C string stop at the first NUL.
int BString::Compare(const BString& string) const {
    return sign(fData.compare(string.fData));
}

int BString::Compare(const char* string) const {
    return sign(strcmp(String(), string ? string : ""));
}

int BString::Compare(const char* string, int32 length) const {
    if (length <= 0)
        return 0;
    return sign(strncmp(String(), string ? string : "", size_t(length)));
}

int BString::ICompare(const BString& string) const {
    return ICompare(string.String());
}

int BString::ICompare(const char* string) const {
    return sign(strcasecmp(String(), string ? string : ""));
}

int BString::ICompare(const char* string, int32 length) const {
    if (length <= 0)
        return 0;
    return sign(strncasecmp(String(), string ? string : "", size_t(length)));
}

char BString::ByteAt(int32 index) const {
    if (index < 0 || size_t(index) >= fData.size())
        return 0;
    return fData[size_t(index)];
}

BString& BString::ToUpper() {
    // toupper is undefined for negative values other than EOF, hence the unsigned cast. Bytes are
    // converted one at a time, by the rules of the current C locale.
    for (char& c : fData)
        c = char(toupper(static_cast<unsigned char>(c)));
    return *this;
}

BString& BString::ToLower() {
    for (char& c : fData)
        c = char(tolower(static_cast<unsigned char>(c)));
    return *this;
}

BString& BString::Capitalize() {
    ToLower();
    if (!fData.empty())
        fData[0] = char(toupper(static_cast<unsigned char>(fData[0])));
    return *this;
}

char* BString::LockBuffer(int32 maxLength) {
    // Lengthens the text so that maxLength bytes may be written; the added bytes are zero, which
    // lets UnlockBuffer(-1) find the end. Changing the string in between can make the pointer
    // stale.
    if (maxLength > 0 && size_t(maxLength) > fData.size())
        fData.resize(size_t(maxLength));
    return fData.data();
}

BString& BString::UnlockBuffer(int32 length) {
    // A negative length means up to the first NUL: after LockBuffer(10) on an empty string and
    // writing "abc", -1 gives 3. A length beyond the buffer is cut to it.
    if (length < 0)
        length = int32(strnlen(fData.c_str(), fData.size()));
    fData.resize(std::min<size_t>(size_t(length), fData.size()));
    return *this;
}

bool operator==(const char* a, const BString& b) {
    return b == a;
}
bool operator!=(const char* a, const BString& b) {
    return b != a;
}
