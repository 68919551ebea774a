/*
 * Turns a picture file into a bitmap by checking its first bytes and handing the open file to a
 * reader from a separately loaded module. The public overloads all end in the one that takes a
 * status pointer, which opens, checks, rewinds, reads and closes.
 */
#include <translation/TranslationUtils.h>

#include <interface/Bitmap.h>
#include <storage/FindDirectory.h>
#include <translation/picture_module.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace {

// The picture reader, loaded once and never unloaded (bitmaps it made outlive any use of it); null
// when the module is not there.
read_picture_func picture_reader() {
    static std::once_flag once;
    static read_picture_func reader = nullptr;
    // The attempt is made once per process even with several threads calling; if it fails, reader
    // stays null and later calls get null too.
    std::call_once(once, [] {
        void* module = dlopen(path_beside_platform(kPictureModuleName).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module != nullptr)
            reader = reinterpret_cast<read_picture_func>(dlsym(module, kReadPictureSymbol));
    });
    return reader;
}

} // namespace

// Each test checks length first, so bytes a short file did not fill are not compared. JPEG needs 3
// bytes, PNG all 8.
TPictureFormat picture_format(const uint8* head, size_t length) {
    static const uint8 kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (length >= sizeof(kPng) && memcmp(head, kPng, sizeof(kPng)) == 0)
        return TPictureFormat::kPng;
    if (length >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff)
        return TPictureFormat::kJpeg;
    return TPictureFormat::kUnknown;
}

BBitmap* BTranslationUtils::GetBitmap(const char* name, BTranslatorRoster* roster) {
    return GetBitmapFile(name, roster);
}

BBitmap* BTranslationUtils::GetBitmapFile(const char* name, BTranslatorRoster*) {
    status_t status;
    return GetBitmapFile(name, &status);
}

BBitmap* BTranslationUtils::GetBitmapFile(const char* name, status_t* outStatus) {
    status_t ignored;
    // Gives the code below one status to write to, whether or not the caller wants it.
    status_t& status = outStatus != nullptr ? *outStatus : ignored;
    if (name == nullptr || *name == '\0') {
        status = B_BAD_VALUE;
        return nullptr;
    }
    FILE* file = fopen(name, "rbe");
    if (file == nullptr) {
        // errno must be read before another library call can change it.
        status = status_from_errno(errno);
        return nullptr;
    }
    uint8 head[8];
    const size_t length = fread(head, 1, sizeof(head), file);
    BBitmap* bitmap = nullptr;
    // A file that is no picture is told without loading the reader.
    const TPictureFormat format = picture_format(head, length);
    read_picture_func reader = format != TPictureFormat::kUnknown ? picture_reader() : nullptr;
    if (reader == nullptr)
        status = B_NO_TRANSLATOR;
    else if (fseek(file, 0, SEEK_SET) != 0)
        status = B_IO_ERROR;
    else
        status = reader(file, format, &bitmap);
    // Reached on success and on every failure after the open, so the file is closed exactly once.
    fclose(file);
    return status == B_OK ? bitmap : nullptr;
}
