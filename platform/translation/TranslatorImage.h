#pragma once
/// TranslatorImage: a BTranslator whose work is done by a loaded add-on image's entry points. Private to
/// the roster.

#include <translation/Translator.h>

#include <string>

class TranslatorImage : public BTranslator {
public:
    /// Opens the image at path. B_NOT_AN_EXECUTABLE when it cannot be loaded, B_MISSING_SYMBOL when a
    /// required entry point is missing; on B_OK *outTranslator holds the new translator's one reference.
    static status_t Load(const char* path, BTranslator** outTranslator);

    const char* TranslatorName() const override { return fName; }
    const char* TranslatorInfo() const override { return fInfo; }
    int32 TranslatorVersion() const override { return fVersion; }
    const translation_format* InputFormats(int32* outCount) const override;
    const translation_format* OutputFormats(int32* outCount) const override;
    status_t Identify(BPositionIO* source, const translation_format* format, BMessage* ioExtension,
                      translator_info* outInfo, uint32 outType) override;
    status_t Translate(BPositionIO* source, const translator_info* info, BMessage* ioExtension,
                       uint32 outType, BPositionIO* destination) override;
    void ReleaseState() override;

private:
    typedef status_t (*IdentifyFunc)(BPositionIO*, const translation_format*, BMessage*, translator_info*,
                                     uint32);
    typedef status_t (*TranslateFunc)(BPositionIO*, const translator_info*, BMessage*, uint32, BPositionIO*);
    typedef void (*ReleaseFunc)();

    TranslatorImage() = default;
    ~TranslatorImage() override;

    void* fHandle = nullptr;
    const char* fName = nullptr;
    const char* fInfo = nullptr;
    int32 fVersion = 0;
    const translation_format* fInputFormats = nullptr;
    int32 fInputCount = 0;
    const translation_format* fOutputFormats = nullptr;
    int32 fOutputCount = 0;
    IdentifyFunc fIdentify = nullptr;
    TranslateFunc fTranslate = nullptr;
    ReleaseFunc fRelease = nullptr;
};
