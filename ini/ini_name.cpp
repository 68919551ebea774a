/*
 * Folds ASCII letters to upper case for hashing and comparing names, and measures how much of a
 * text fits the line length. Hash and comparison share one folding helper, so names that compare
 * equal also hash equal, which a hash lookup depends on. Bytes outside a to z, UTF-8 sequences
 * included, count as they are.
 */
#include <ini/ini_name.h>

#include <cstring>

namespace {

inline unsigned char upper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

} // namespace

uint32 ini_name_hash(const char* name, size_t length) {
    // FNV-1a, then a finaliser so that the low bits (the slot) depend on every byte.
    uint32 h = 2166136261u;
    for (size_t i = 0; i < length; i++) {
        h ^= upper(static_cast<unsigned char>(name[i]));
        h *= 16777619u;
    }
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

bool ini_name_equal(const char* a, size_t aLength, const char* b, size_t bLength) {
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; i++) {
        if (upper(static_cast<unsigned char>(a[i])) != upper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

size_t ini_cut_length(const char* text, int lineLength) {
    // strnlen stops at the limit, so "abcdef" with a line length of 4 gives 4, and 0 or less gives
    // 0.
    return strnlen(text, lineLength > 0 ? size_t(lineLength) : 0);
}

size_t ini_section_name_length(const char* name, int lineLength) {
    if (std::strcmp(name, kIniGlobalSectionName) == 0)
        return sizeof(kIniGlobalSectionName) - 1;
    return ini_cut_length(name, lineLength);
}
