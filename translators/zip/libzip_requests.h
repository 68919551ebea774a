#pragma once
/// The zip translator's work on libzip, a module of its own (libkestrune_libzip.so, beside the platform
/// library) that the translator's image loads the first time a request needs libzip: an extraction, or
/// any request on a zip whose central directory the image's own reader leaves to libzip.
/// libzip_requests.cpp defines it; ZipTranslator.cpp loads it.

#include <translators/common/archive_requests.h>

/// The module's file name, and the one symbol it exports (a module_requests_func).
inline constexpr char kLibzipModuleName[] = "libkestrune_libzip.so";
inline constexpr char kLibzipRequestsSymbol[] = "kestrune_libzip_requests";
