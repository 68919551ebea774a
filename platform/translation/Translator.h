#pragma once
/// BTranslator: one translator as the roster sees it, whether built into the process or loaded from an
/// add-on image.

#include <support/DataIO.h>
#include <translation/TranslationDefs.h>

#include <atomic>

class BMessage;

/// A reference-counted translator. It starts with one reference, held by its creator; the roster takes
/// its own with Acquire, and the object deletes itself when the last reference goes.
class BTranslator {
public:
    BTranslator();
    BTranslator(const BTranslator&) = delete;
    BTranslator& operator=(const BTranslator&) = delete;

    /// Adds a reference; returns this.
    BTranslator* Acquire();
    /// Drops a reference; returns NULL when that was the last one and the object is gone.
    BTranslator* Release();
    /// Current number of references.
    int32 ReferenceCount() const;

    /// Short name, unique among installed translators.
    virtual const char* TranslatorName() const = 0;
    /// Descriptive text shown to users.
    virtual const char* TranslatorInfo() const = 0;
    /// Version, as made by B_TRANSLATION_MAKE_VERSION.
    virtual int32 TranslatorVersion() const = 0;

    /// Formats the translator reads; default none declared.
    virtual const translation_format* InputFormats(int32* outCount) const;
    /// Formats the translator writes; default none declared.
    virtual const translation_format* OutputFormats(int32* outCount) const;

    /// Looks at source and says whether it can make outType from it (0: any type it makes). On B_OK
    /// outInfo describes the source; any other status (B_NO_TRANSLATOR above all) declines.
    virtual status_t Identify(BPositionIO* source, const translation_format* format, BMessage* ioExtension,
                              translator_info* outInfo, uint32 outType) = 0;
    /// Reads source, as described by info, and writes outType to destination.
    virtual status_t Translate(BPositionIO* source, const translator_info* info, BMessage* ioExtension,
                               uint32 outType, BPositionIO* destination) = 0;

    /// Stores the translator's settings into ioExtension; default B_ERROR (it has none).
    virtual status_t GetConfigurationMessage(BMessage* ioExtension);

    /// Lets go of whatever the translator keeps between calls (open readers, caches), because its user
    /// is done for now. Later calls work as before, only without what was kept. Default: nothing kept.
    virtual void ReleaseState();

protected:
    /// Only Release deletes a translator.
    virtual ~BTranslator();

private:
    std::atomic<int32> fReferenceCount;
};
