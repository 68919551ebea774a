#pragma once
/// BTranslatorRoster: the set of translators a program can use, and the calls that pick and run them.

#include <support/DataIO.h>
#include <translation/TranslationDefs.h>
#include <translation/Translator.h>

#include <memory>

class BMessage;

/// A list of translators. Default() is the process-wide roster with every installed translator add-on;
/// other rosters start empty, which is how tests assemble their own.
///
/// Every call may be made from several threads at once. No lock is held while a translator runs, and a
/// translator is kept alive by a reference for as long as a call uses it.
class BTranslatorRoster {
public:
    /// An empty roster.
    BTranslatorRoster();
    virtual ~BTranslatorRoster();
    BTranslatorRoster(const BTranslatorRoster&) = delete;
    BTranslatorRoster& operator=(const BTranslatorRoster&) = delete;

    /// The process-wide roster, created on first use with the add-ons of the default folders: the
    /// folders named in KESTRUNE_TRANSLATORS (colon-separated), then the translator folder that belongs
    /// to the platform library (the folder translators/ beside it). Never deleted.
    static BTranslatorRoster* Default();

    /// Loads translator add-ons. loadPath is a colon-separated list of folders or image files; NULL
    /// means the default folders. Images that cannot be opened or lack a required entry point are
    /// skipped, and an image already loaded is not loaded again. B_OK when at least one translator was
    /// added; otherwise the reason the last candidate failed (B_ENTRY_NOT_FOUND when there was none).
    virtual status_t AddTranslators(const char* loadPath = nullptr);

    /// Adds an in-process translator; the roster takes its own reference. outId, when given, receives
    /// the new translator's id.
    virtual status_t AddTranslator(BTranslator* translator, translator_id* outId = nullptr);

    /// Loads one translator image. B_ENTRY_NOT_FOUND: no such file; B_NOT_AN_EXECUTABLE: it cannot be
    /// loaded; B_MISSING_SYMBOL: a required entry point is missing; B_NAME_IN_USE: already loaded.
    status_t AddTranslatorImage(const char* path, translator_id* outId = nullptr);

    /// The one translator that serves source best (greatest quality times capability).
    virtual status_t Identify(BPositionIO* source, BMessage* ioExtension, translator_info* outInfo,
                              uint32 hintType = 0, const char* hintMIME = nullptr, uint32 wantType = 0);

    /// Asks every translator's Identify about source, in the roster's order, and returns the records of
    /// those that accept it in a new[] array that the caller delete[]s. B_NO_TRANSLATOR when none
    /// accepts (then *outInfo is NULL and *outNumInfo 0). The source is put back where it was.
    virtual status_t GetTranslators(BPositionIO* source, BMessage* ioExtension, translator_info** outInfo,
                                    int32* outNumInfo, uint32 hintType = 0, const char* hintMIME = nullptr,
                                    uint32 wantType = 0);

    /// The ids of every translator, in the roster's order, in a new[] array that the caller delete[]s.
    virtual status_t GetAllTranslators(translator_id** outList, int32* outCount);

    /// Name, descriptive text and version of a translator; any output pointer may be NULL. The texts
    /// stay valid while the roster lives.
    virtual status_t GetTranslatorInfo(translator_id forTranslator, const char** outName,
                                       const char** outInfo, int32* outVersion);

    /// The formats a translator declares it reads; the array belongs to the translator.
    virtual status_t GetInputFormats(translator_id forTranslator, const translation_format** outFormats,
                                     int32* outNumFormats);
    /// The formats a translator declares it writes; the array belongs to the translator.
    virtual status_t GetOutputFormats(translator_id forTranslator, const translation_format** outFormats,
                                      int32* outNumFormats);

    /// Translates with the translator info names (or, with info NULL, with the best one Identify finds).
    virtual status_t Translate(BPositionIO* source, const translator_info* info, BMessage* ioExtension,
                               BPositionIO* destination, uint32 wantOutType, uint32 hintType = 0,
                               const char* hintMIME = nullptr);

    /// Translates with one given translator: it identifies source for wantOutType, then translates.
    /// B_NO_TRANSLATOR when there is no such translator or it declines the source.
    virtual status_t Translate(translator_id forTranslator, BPositionIO* source, BMessage* ioExtension,
                               BPositionIO* destination, uint32 wantOutType);

    /// Asks every translator to let go of what it keeps between calls (BTranslator::ReleaseState), for a
    /// user that is done with its files for now, such as an add-on's clean-up. Translators keep working.
    void ReleaseTranslatorState();

    /// Number of translators in the roster.
    int32 CountTranslators() const;

private:
    struct Private;
    std::unique_ptr<Private> fPrivate;
};
