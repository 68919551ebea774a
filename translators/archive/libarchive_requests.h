#pragma once
/// The archive translator's work on libarchive, a module of its own (libkestrune_libarchive.so,
/// beside the platform library) that the translator's image loads the first time a request needs it.
/// libarchive_requests.cpp defines it; ArchiveTranslator.cpp loads it.

#include <translators/common/archive_requests.h>

/// The module's file name, and the one symbol it exports: a function that returns its requests.
inline constexpr char kLibarchiveModuleName[] = "libkestrune_libarchive.so";
inline constexpr char kLibarchiveRequestsSymbol[] = "kestrune_libarchive_requests";

/// The requests as ArchiveRequests has them, and the release of the sessions the module keeps.
struct TLibarchiveRequests {
    status_t (*identify)(BPositionIO* source, SniffResult* sniffed);
    status_t (*list)(BPositionIO* source, const char* password, const std::function<bool()>& stopped,
                     TNameSet::TSink* sink, TArchiveFailure* failure);
    status_t (*extract)(BPositionIO* source, int32 target, const char* password, BPositionIO* destination,
                        TArchiveFailure* failure);
    void (*release)();
};

using libarchive_requests_func = const TLibarchiveRequests* (*)();
