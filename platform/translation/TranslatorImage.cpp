/*
 * Adapts a loaded add-on image to the BTranslator interface. Load opens the image, looks up its
 * entry points and stores them in a new object, whose virtual methods then forward to them. The
 * name, description and format lists stay inside the image, so they last only as long as it is
 * mapped; the destructor lets the image release its state and then closes it.
 */
#include <translation/TranslatorImage.h>

#include <dlfcn.h>

namespace {

// The format arrays end with an entry of type 0.
int32 count_formats(const translation_format* formats) {
    int32 count = 0;
    if (formats != nullptr) {
        while (formats[count].type != 0)
            count++;
    }
    return count;
}

} // namespace

status_t TranslatorImage::Load(const char* path, BTranslator** outTranslator) {
    if (path == nullptr || outTranslator == nullptr)
        return B_BAD_VALUE;
    // RTLD_NOW makes unresolved symbols fail here and not in a later call. RTLD_LOCAL keeps this
    // image's symbols from resolving those of others, which matters because every add-on exports
    // the same names.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return B_NOT_AN_EXECUTABLE;

    auto* name = static_cast<const char*>(dlsym(handle, "translatorName"));
    auto* info = static_cast<const char*>(dlsym(handle, "translatorInfo"));
    auto* version = static_cast<const int32*>(dlsym(handle, "translatorVersion"));
    auto identify = reinterpret_cast<IdentifyFunc>(dlsym(handle, "Identify"));
    auto translate = reinterpret_cast<TranslateFunc>(dlsym(handle, "Translate"));
    if (name == nullptr || info == nullptr || version == nullptr || identify == nullptr ||
        translate == nullptr) {
        // No object owns the handle yet, so it has to be closed here.
        dlclose(handle);
        return B_MISSING_SYMBOL;
    }

    auto* image = new TranslatorImage;
    image->fHandle = handle;
    image->fName = name;
    image->fInfo = info;
    // The version is copied, while name and info remain pointers into the image.
    image->fVersion = *version;
    image->fIdentify = identify;
    image->fTranslate = translate;
    // This symbol and the two format arrays are optional: a missing one leaves a null pointer,
    // which ReleaseState and count_formats accept.
    image->fRelease = reinterpret_cast<ReleaseFunc>(dlsym(handle, "release_translator_state"));
    image->fInputFormats = static_cast<const translation_format*>(dlsym(handle, "inputFormats"));
    image->fInputCount = count_formats(image->fInputFormats);
    image->fOutputFormats = static_cast<const translation_format*>(dlsym(handle, "outputFormats"));
    image->fOutputCount = count_formats(image->fOutputFormats);
    *outTranslator = image;
    return B_OK;
}

// The last reference is gone, so no call into the image can still be running. What the image keeps
// goes first, while its code is still mapped.
TranslatorImage::~TranslatorImage() {
    // Called from a destructor, this runs this class's own version, which needs fRelease and the
    // still open handle.
    ReleaseState();
    dlclose(fHandle);
}

const translation_format* TranslatorImage::InputFormats(int32* outCount) const {
    if (outCount != nullptr)
        *outCount = fInputCount;
    return fInputFormats;
}

const translation_format* TranslatorImage::OutputFormats(int32* outCount) const {
    if (outCount != nullptr)
        *outCount = fOutputCount;
    return fOutputFormats;
}

status_t TranslatorImage::Identify(BPositionIO* source, const translation_format* format,
                                   BMessage* ioExtension, translator_info* outInfo, uint32 outType) {
    return fIdentify(source, format, ioExtension, outInfo, outType);
}

status_t TranslatorImage::Translate(BPositionIO* source, const translator_info* info, BMessage* ioExtension,
                                    uint32 outType, BPositionIO* destination) {
    return fTranslate(source, info, ioExtension, outType, destination);
}

void TranslatorImage::ReleaseState() {
    if (fRelease != nullptr)
        fRelease();
}
