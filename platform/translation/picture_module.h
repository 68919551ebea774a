#pragma once
/// The kit's picture reader (PNG and JPEG, on libpng and libjpeg) is the module
/// libkestrune_pictures.so beside the platform library, loaded the first time a picture is read, so
/// that a program that reads none never loads those libraries. Private to the kit.

#include <support/SupportDefs.h>

#include <cstdio>

class BBitmap;

/// The formats of picture files, told by their first bytes.
enum class TPictureFormat : int32 { kUnknown, kPng, kJpeg };

/// The format whose signature begins `head` (`length` bytes of the file's start).
TPictureFormat picture_format(const uint8* head, size_t length);

inline constexpr char kPictureModuleName[] = "libkestrune_pictures.so";
inline constexpr char kReadPictureSymbol[] = "kestrune_read_picture";

/// The module's entry point: reads the whole picture in `format` from `file` (positioned at its
/// start) into a new bitmap in *outBitmap: B_RGBA32 for PNG, B_RGB32 for JPEG. B_BAD_DATA for a
/// damaged or cut file, B_NO_MEMORY for one too large to hold, B_NO_TRANSLATOR for another format.
typedef status_t (*read_picture_func)(FILE* file, TPictureFormat format, BBitmap** outBitmap);
