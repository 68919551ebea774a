#pragma once
/// Type codes and groups of the Translation Kit, with the platform's values.

#include <support/SupportDefs.h>

/// Translator groups: the broad kind of data a format belongs to.
enum TranslatorGroups : uint32 {
    /// Matches any type; as a hint or wanted type it means "no preference".
    B_TRANSLATOR_ANY_TYPE = 0,
    B_TRANSLATOR_BITMAP = 'bits',
    B_TRANSLATOR_PICTURE = 'pict',
    B_TRANSLATOR_SOUND = 'nois',
    B_TRANSLATOR_TEXT = 'TEXT',
    B_TRANSLATOR_MIDI = 'midi',
    B_TRANSLATOR_MEDIA = 'mhi!',
    B_TRANSLATOR_NONE = 'none',
};
