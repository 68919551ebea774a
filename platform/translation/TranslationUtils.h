#pragma once
/// BTranslationUtils: the Translation Kit's shortcuts from a file to the object it holds. Bitmaps
/// are read from PNG and JPEG files, the pictures albums and tags carry.

#include <support/SupportDefs.h>

class BBitmap;
class BTranslatorRoster;

class BTranslationUtils {
public:
    /// The picture in the file at `name` as a new bitmap the caller owns, or null when the file cannot
    /// be read or holds no picture the kit reads. The kit reads PNG and JPEG itself, so `roster` is
    /// not asked.
    static BBitmap* GetBitmap(const char* name, BTranslatorRoster* roster = nullptr);
    /// The same, from a file only.
    static BBitmap* GetBitmapFile(const char* name, BTranslatorRoster* roster = nullptr);
    /// The same, with the cause of a failure in *outStatus: B_ENTRY_NOT_FOUND (or another storage
    /// error) when the file cannot be opened, B_NO_TRANSLATOR when it is neither PNG nor JPEG,
    /// B_BAD_DATA when it is damaged or cut short, B_NO_MEMORY when it is too large to hold.
    static BBitmap* GetBitmapFile(const char* name, status_t* outStatus);

    BTranslationUtils() = delete;
};
