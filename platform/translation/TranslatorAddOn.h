#pragma once
/// The entry points a translator add-on image exports. The roster looks them up by these exact names;
/// an image that lacks one of the required ones is not loaded.
///
/// Required: translatorName, translatorInfo, translatorVersion, Identify, Translate.
/// Optional: inputFormats and outputFormats, each ended by an entry whose type is 0, and
/// release_translator_state, which the roster calls when its user lets go of translator state
/// (BTranslatorRoster::ReleaseTranslatorState) and once more before the image is unloaded.

#include <support/DataIO.h>
#include <translation/TranslationDefs.h>

class BMessage;

// The entry points stay visible even when the image is built with hidden visibility by default.
#define B_TRANSLATOR_ENTRY __attribute__((visibility("default")))

extern "C" {

/// Short, unique name of the translator.
B_TRANSLATOR_ENTRY extern char translatorName[];
/// Descriptive text shown to users.
B_TRANSLATOR_ENTRY extern char translatorInfo[];
/// Version, as made by B_TRANSLATION_MAKE_VERSION.
B_TRANSLATOR_ENTRY extern int32 translatorVersion;
/// Formats read, ended by an entry of type 0.
B_TRANSLATOR_ENTRY extern translation_format inputFormats[];
/// Formats written, ended by an entry of type 0.
B_TRANSLATOR_ENTRY extern translation_format outputFormats[];

/// See BTranslator::Identify.
B_TRANSLATOR_ENTRY status_t Identify(BPositionIO* inSource, const translation_format* inFormat,
                                     BMessage* ioExtension, translator_info* outInfo, uint32 outType);
/// See BTranslator::Translate.
B_TRANSLATOR_ENTRY status_t Translate(BPositionIO* inSource, const translator_info* inInfo,
                                      BMessage* ioExtension, uint32 outType, BPositionIO* outDestination);
/// See BTranslator::ReleaseState. It may run beside other calls into the image, so a translator that
/// keeps state guards that state itself.
B_TRANSLATOR_ENTRY void release_translator_state();
}
