#pragma once
/// The zip translator's work on libzip, a module of its own (libkestrune_libzip.so, beside the platform
/// library) that the translator's image loads the first time a request needs libzip: an extraction, or
/// any request on a zip whose central directory the image's own reader leaves to libzip.
/// libzip_requests.cpp defines it; ZipTranslator.cpp loads it.

#include <translators/common/archive_requests.h>

/// The module's file name, and the one symbol it exports: a function that returns its requests.
inline constexpr char kLibzipModuleName[] = "libkestrune_libzip.so";
inline constexpr char kLibzipRequestsSymbol[] = "kestrune_libzip_requests";

/// The requests as ArchiveRequests has them, and the release of the sessions the module keeps.
struct TLibzipRequests {
    status_t (*identify)(BPositionIO* source, SniffResult* sniffed);
    status_t (*list)(BPositionIO* source, const char* password, const std::function<bool()>& stopped,
                     TNameSet::TSink* sink, TArchiveFailure* failure);
    status_t (*extract)(BPositionIO* source, int32 target, const char* password, BPositionIO* destination,
                        TArchiveFailure* failure);
    status_t (*locate)(BPositionIO* source, int32 target, off_t* start, off_t* length);
    void (*release)();
};

using libzip_requests_func = const TLibzipRequests* (*)();
