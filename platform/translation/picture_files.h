#pragma once
/// Reading the picture files the kit knows (PNG and JPEG) into bitmaps. Private to the kit.

#include <support/SupportDefs.h>

#include <cstdio>
#include <memory>

class BBitmap;

/// The formats of picture files, told by their first bytes.
enum class TPictureFormat { kUnknown, kPng, kJpeg };

/// The format whose signature begins `head` (`length` bytes of the file's start).
TPictureFormat picture_format(const uint8* head, size_t length);

/// Reads the whole picture from `file` (positioned at its start) into *outBitmap: B_RGBA32 for PNG,
/// B_RGB32 for JPEG. B_BAD_DATA for a damaged or cut file, B_NO_MEMORY for one too large to hold,
/// B_NO_TRANSLATOR for a format the kit does not read.
status_t read_picture(FILE* file, TPictureFormat format, std::unique_ptr<BBitmap>* outBitmap);
