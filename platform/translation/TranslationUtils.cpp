#include <translation/TranslationUtils.h>

#include <interface/Bitmap.h>
#include <translation/picture_files.h>

#include <cerrno>
#include <cstdio>

BBitmap* BTranslationUtils::GetBitmap(const char* name, BTranslatorRoster* roster) {
    return GetBitmapFile(name, roster);
}

BBitmap* BTranslationUtils::GetBitmapFile(const char* name, BTranslatorRoster*) {
    status_t status;
    return GetBitmapFile(name, &status);
}

BBitmap* BTranslationUtils::GetBitmapFile(const char* name, status_t* outStatus) {
    status_t ignored;
    status_t& status = outStatus != nullptr ? *outStatus : ignored;
    if (name == nullptr || *name == '\0') {
        status = B_BAD_VALUE;
        return nullptr;
    }
    FILE* file = fopen(name, "rbe");
    if (file == nullptr) {
        status = status_from_errno(errno);
        return nullptr;
    }
    uint8 head[8];
    const size_t length = fread(head, 1, sizeof(head), file);
    std::unique_ptr<BBitmap> bitmap;
    const TPictureFormat format = picture_format(head, length);
    if (format == TPictureFormat::kUnknown)
        status = B_NO_TRANSLATOR;
    else if (fseek(file, 0, SEEK_SET) != 0)
        status = B_IO_ERROR;
    else
        status = read_picture(file, format, &bitmap);
    fclose(file);
    return status == B_OK ? bitmap.release() : nullptr;
}
