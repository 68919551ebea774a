#include <base/zstring.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// isspace takes an unsigned char value; bytes from 0x80 up are never white space here.
bool is_white(char c) {
    unsigned char b = static_cast<unsigned char>(c);
    return b < 0x80 && std::isspace(b);
}

} // namespace

int trimright(char* dest, const char* source) {
    int i = int(std::strlen(source)) - 1;
    while (i >= 0 && is_white(source[i]))
        i--;
    // Front to back, so that dest may be source.
    for (int k = 0; k <= i; k++)
        dest[k] = source[k];
    dest[i + 1] = '\0';
    return i + 1;
}

int trimleft(char* dest, const char* source) {
    int length = int(std::strlen(source));
    int i = 0;
    while (i < length && is_white(source[i]))
        i++;
    for (int k = i; k <= length; k++)
        dest[k - i] = source[k];
    return length - i;
}

int trim(char* dest, const char* source) {
    trimleft(dest, source);
    return trimright(dest, dest);
}

int repstr(char* dest, const char* source, const char* find, const char* replacement, int start) {
    const char* match = std::strstr(source + start - 1, find);
    if (match == nullptr)
        return 0;
    size_t p = size_t(match - source) + 1;
    size_t sourceLength = std::strlen(source);
    size_t findLength = std::strlen(find);
    size_t replacementLength = std::strlen(replacement);
    // The copy makes dest == source safe; the replacement may also lie in dest.
    char* copy = static_cast<char*>(std::malloc(sourceLength + 1 + replacementLength + 1));
    if (copy == nullptr)
        return 0;
    std::memcpy(copy, source, sourceLength + 1);
    char* replacementCopy = copy + sourceLength + 1;
    std::memcpy(replacementCopy, replacement, replacementLength + 1);
    std::memcpy(dest, copy, p - 1);
    std::memcpy(dest + p - 1, replacementCopy, replacementLength);
    std::memcpy(dest + p - 1 + replacementLength, copy + p - 1 + findLength,
                sourceLength - (p - 1 + findLength) + 1);
    std::free(copy);
    return int(findLength);
}

char* reext(const char* path, const char* ext, char* dest) {
    const char* dot = std::strrchr(path, '.');
    size_t keep = dot != nullptr ? size_t(dot - path) + 1 : std::strlen(path);
    std::memmove(dest, path, keep);
    if (dot == nullptr)
        dest[keep++] = '.';
    std::strcpy(dest + keep, ext);
    return dest;
}

int mid(char* dest, const char* source, int start, int count) {
    int n = int(std::strlen(source));
    // In 64 bits, so that a huge count cannot overflow the test.
    if (count == 0 || (long long)start + count - 1 > n)
        count = n - start + 1;
    if (count < 0)
        count = 0;
    // Front to back, so that dest may be source (the piece only moves towards the start).
    for (int k = 0; k < count; k++)
        dest[k] = source[start - 1 + k];
    dest[count] = '\0';
    return count;
}

int instr(const char* text, const char* find, int start) {
    const char* match = std::strstr(text + start - 1, find);
    return match == nullptr ? 0 : int(match - text) + 1;
}
