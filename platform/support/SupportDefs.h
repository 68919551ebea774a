#pragma once
/// Basic types of the platform's kits, with the platform's names and widths.

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

typedef int32 status_t;
typedef int64 bigtime_t;
typedef uint32 type_code;
typedef uint32 perform_code;

#include <support/Errors.h>
#include <support/TypeConstants.h>

/// Builds a four-character code whose first character is the most significant byte, the same value
/// a multi-character literal such as 'CSTR' has.
constexpr uint32 four_char_code(const char (&code)[5]) {
    return (uint32(uint8(code[0])) << 24) | (uint32(uint8(code[1])) << 16) | (uint32(uint8(code[2])) << 8) |
           uint32(uint8(code[3]));
}

/// Maps a POSIX errno value to the platform status with the same meaning.
status_t status_from_errno(int error);
