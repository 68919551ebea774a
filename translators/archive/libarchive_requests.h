#pragma once
/// The archive translator's work on libarchive, a module of its own (libkestrune_libarchive.so,
/// beside the platform library) that the translator's image loads the first time a request needs it.
/// libarchive_requests.cpp defines it; ArchiveTranslator.cpp loads it.

#include <translators/common/archive_requests.h>

/// The module's file name, and the one symbol it exports (a module_requests_func).
inline constexpr char kLibarchiveModuleName[] = "libkestrune_libarchive.so";
inline constexpr char kLibarchiveRequestsSymbol[] = "kestrune_libarchive_requests";
