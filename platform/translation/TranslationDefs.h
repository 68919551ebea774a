#pragma once
/// The records of the Translation Kit: translator ids, format descriptions and identification results.

#include <support/SupportDefs.h>
#include <translation/TranslatorFormats.h>

/// Names a translator within one roster; 0 is never a valid id.
typedef uint32 translator_id;

/// Builds a translator version number from its major, minor and revision parts.
#define B_TRANSLATION_MAKE_VERSION(major, minor, revision)                                                   \
    (((major) << 8) | (((minor) << 4) & 0xf0) | ((revision)&0x0f))
#define B_TRANSLATION_MAJOR_VERSION(v) ((v) >> 8)
#define B_TRANSLATION_MINOR_VERSION(v) (((v) >> 4) & 0xf)
#define B_TRANSLATION_REVISION_VERSION(v) ((v)&0xf)

/// A data format a translator reads or writes. Its texts hold 251 bytes, NUL included,
/// as on the platform.
struct translation_format {
    uint32 type;      ///< the format's type code
    uint32 group;     ///< its group (B_TRANSLATOR_BITMAP, ...)
    float quality;    ///< how well the translator keeps this format's content, 0.0 to 1.0
    float capability; ///< how much of this format the translator understands, 0.0 to 1.0
    char MIME[251];
    char name[251];
};

/// What a translator found in a source: the format it recognised and who recognised it.
struct translator_info {
    uint32 type; ///< the recognised input format
    translator_id translator;
    uint32 group;
    float quality;
    float capability; ///< how well the translator can serve the source for the wanted output type
    char name[251];
    char MIME[251];
};
