#pragma once
/// Names of sections and keys: the letter-case-free hash and comparison the lookups use, and the
/// rule that cuts caller texts to the line length.

#include <support/SupportDefs.h>

#include <cstddef>

/// The section that holds what stands before the first head; written without a head.
inline constexpr char kIniGlobalSectionName[] = "_TIniF_GlobalSec";

/// Hash of the first length bytes with ASCII letters upper-cased.
uint32 ini_name_hash(const char* name, size_t length);
/// Byte-for-byte equality after upper-casing ASCII letters.
bool ini_name_equal(const char* a, size_t aLength, const char* b, size_t bLength);
/// Length of text once cut at lineLength bytes (a negative line length counts as 0).
size_t ini_cut_length(const char* text, int lineLength);
/// As ini_cut_length, except that the global section's own name is never cut.
size_t ini_section_name_length(const char* name, int lineLength);
