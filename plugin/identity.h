#pragma once
/// The add-on's identity texts. They are the only data the image exports besides NewPlugin, so that a
/// host can tell which build of the add-on it loaded without creating it.

#define KESTRUNE_EXPORT __attribute__((visibility("default")))

extern "C" {
/// The display name, "Kestrune".
KESTRUNE_EXPORT extern const char* gAppName;
/// The version text shown in the About box.
KESTRUNE_EXPORT extern const char* gAppVer;
/// The copyright notice with its year; it ends in a blank so that gAuthor follows directly.
KESTRUNE_EXPORT extern const char* gCrightPrfx;
/// The author, "VORNAK".
KESTRUNE_EXPORT extern const char* gAuthor;
/// The add-on's application signature.
KESTRUNE_EXPORT extern const char* gAppSignature;
/// The build date as "yyyy/mm/dd".
KESTRUNE_EXPORT extern const char* gBuild;
}
