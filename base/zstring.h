#pragma once
/// Editing of zero-terminated strings in buffers the caller owns and sizes. Positions count from 1.
/// White space is what isspace counts in the default locale; bytes from 0x80 up never are.
/// trimright, trimleft, trim, mid and repstr accept the same buffer as destination and source.

/// Copies source without trailing white space to dest; returns the result's length.
int trimright(char* dest, const char* source);
/// Copies source without leading white space to dest; returns the result's length.
int trimleft(char* dest, const char* source);
/// Copies source without white space at either end to dest; returns the result's length.
int trim(char* dest, const char* source);
/// Copies source to dest with the first occurrence of find at or after position start replaced by
/// replacement; returns strlen(find), or 0 (dest untouched) when find does not occur there.
int repstr(char* dest, const char* source, const char* find, const char* replacement, int start);
/// Writes path with the part after its last dot replaced by ext (or "." + ext appended) to dest;
/// returns dest.
char* reext(const char* path, const char* ext, char* dest);
/// Copies count bytes of source from position start to dest (count 0, or too many: to the end);
/// returns the number of bytes copied.
int mid(char* dest, const char* source, int start, int count);
/// The 1-based position of find in text at or after position start, or 0 when there is none.
int instr(const char* text, const char* find, int start);
