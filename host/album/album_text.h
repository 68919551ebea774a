#pragma once
/// The text files an album brings (cue sheets, playlists), decoded to UTF-8 the way their writers
/// encoded them: a BOM says UTF-8 or UTF-16; text without one is UTF-8 when it reads as UTF-8, else
/// a legacy code page, chosen from all its lines as entry names' code pages are.

#include <string>
#include <string_view>

/// Decodes bytes into utf8; charset gets the name of the encoding taken. False when the text holds
/// a NUL (no text file of these kinds does) or cannot be decoded at all.
bool decode_album_text(std::string_view bytes, std::string& utf8, std::string& charset);
