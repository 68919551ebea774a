#pragma once
// The translator the archive add-on would choose for a source (the strictly greatest 'ArcE'
// capability), for tests and benchmarks that speak to translators as the add-on does.

#include <plugin/api/archive_protocol.h>

#include <translation/TranslatorRoster.h>

/// The chosen translator's id, 0 when none serves source; source is rewound afterwards. ioExtension
/// holds what the add-on identifies with (a set's volumes), or is null.
inline translator_id best_archive_translator(BTranslatorRoster& roster, BPositionIO* source,
                                             BMessage* ioExtension = nullptr) {
    translator_info* info = nullptr;
    int32 count = 0;
    translator_id best = 0;
    float capability = 0;
    if (roster.GetTranslators(source, ioExtension, &info, &count, 0, nullptr, kArchiveExtractType) == B_OK) {
        for (int32 i = 0; i < count; i++) {
            if (info[i].capability > capability) {
                best = info[i].translator;
                capability = info[i].capability;
            }
        }
    }
    delete[] info;
    source->Seek(0, SEEK_SET);
    return best;
}
