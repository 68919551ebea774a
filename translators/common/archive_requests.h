#pragma once
/// The translator side of the archive protocol, shared by every archive translator: a translator says
/// how it identifies, lists and extracts, and its entry points hand the requests to these functions,
/// which check them, fill the replies and tell failures as the protocol wants.

#include <plugin/api/archive_failure.h>
#include <translators/common/archive_formats.h>
#include <translators/common/archive_sniff.h>

#include <app/Message.h>
#include <translation/TranslationDefs.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

/// B_OK with what sniffing found when the translator serves source, anything else declines.
using identify_request = status_t (*)(BPositionIO* source, SniffResult* sniffed);
/// Hands the entries' names, as stored, to a TNameSet over `sink` (TNameSet(legacy, sink)), in archive
/// order, folders marked, and finishes the set; the set hands them over in UTF-8 with the verdict on
/// the unmarked names' charset. On failure *failure holds its cause and the library's words, or stays
/// unset, and the entries read before the failure have been handed over. stopped is asked at the
/// listing's stop points; when it answers true, or the sink refuses with B_CANCELED, the listing ends
/// with B_CANCELED. password is the request's, or null.
using list_request = status_t (*)(BPositionIO* source, const char* password,
                                  const std::function<bool()>& stopped, TNameSet::TSink* sink,
                                  TArchiveFailure* failure);
/// Writes entry target's data to destination, decrypting with password when it is not null; failures
/// as for list.
using extract_request = status_t (*)(BPositionIO* source, int32 target, const char* password,
                                     BPositionIO* destination, TArchiveFailure* failure);
/// Where entry target's bytes lie in source (from where the source stood), when they are kept as they
/// are: B_OK and *start, *length; anything else when they are not.
using locate_request = status_t (*)(BPositionIO* source, int32 target, off_t* start, off_t* length);

/// One translator's answers to the protocol's requests. Each may throw; nothing leaves the entry
/// points.
struct ArchiveRequests {
    /// The type code the translator gives its input, and its quality and capability.
    uint32 type;
    float quality;
    float capability;
    identify_request identify;
    list_request list;
    extract_request extract;
    /// Null for a translator that cannot tell.
    locate_request locate;
};

/// What a translator's module (a library loaded when a request first needs it) does for its image:
/// the requests as ArchiveRequests has them (locate null for a module that cannot tell), and the
/// release of the sessions the module keeps.
struct TModuleRequests {
    identify_request identify;
    list_request list;
    extract_request extract;
    locate_request locate;
    void (*release)();
};
/// The one symbol a translator's module exports: a function that returns its requests.
using module_requests_func = const TModuleRequests* (*)();

/// Fills the exported format tables: inputs gets one row per format and a closing row (room for
/// formats.size() + 1), outputs the list and extract rows and a closing row (room for 3).
void fill_archive_formats(const ArchiveRequests& requests, std::span<const ArchiveFormat> formats,
                          translation_format* inputs, translation_format* outputs);

/// The Identify entry point. A request that names volumes (kArchiveVolumeField) is identified on the
/// whole set.
status_t identify_archive(const ArchiveRequests& requests, BPositionIO* source, BMessage* ioExtension,
                          translator_info* outInfo, uint32 outType);

/// The Translate entry point. A failure with a cause to tell adds kArchiveErrorField and
/// kArchiveCauseField to ioExtension and returns the status of that cause; a listing that fails still adds
/// the entries read before.
status_t translate_archive(const ArchiveRequests& requests, BPositionIO* source, BMessage* ioExtension,
                           uint32 outType, BPositionIO* destination);

/// Defines an archive translator image's exported entry points over its ArchiveRequests `requests`,
/// the formats it advertises (a span of ArchiveFormat) and its kept sessions (`sessions`, which has a
/// Clear()): the format tables filled when the image loads, Identify, Translate and
/// release_translator_state. The image declares its name, info and version itself; `inputFormats`
/// must have room for the formats and a closing row.
#define KESTRUNE_ARCHIVE_TRANSLATOR_ENTRY_POINTS(requests, formats, sessions)                                \
    translation_format outputFormats[3];                                                                     \
    namespace {                                                                                              \
    [[maybe_unused]] const bool kFormatsFilled = [] {                                                        \
        fill_archive_formats(requests, formats, inputFormats, outputFormats);                                \
        return true;                                                                                         \
    }();                                                                                                     \
    }                                                                                                        \
    status_t Identify(BPositionIO* inSource, const translation_format*, BMessage* ioExtension,               \
                      translator_info* outInfo, uint32 outType) {                                            \
        return identify_archive(requests, inSource, ioExtension, outInfo, outType);                          \
    }                                                                                                        \
    status_t Translate(BPositionIO* inSource, const translator_info*, BMessage* ioExtension, uint32 outType, \
                       BPositionIO* outDestination) {                                                        \
        return translate_archive(requests, inSource, ioExtension, outType, outDestination);                  \
    }                                                                                                        \
    void release_translator_state() {                                                                        \
        sessions.Clear();                                                                                    \
    }
