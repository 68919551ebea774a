#pragma once
/// The picture a track file carries itself: a FLAC or Ogg picture block, an ID3v2 APIC frame (MP3,
/// WAV, AIFF), an MP4 cover, read with TagLib.

#include <string>

/// The picture embedded in the audio file at path, the front cover first, else the first; false
/// when it has none. bytes gets the picture, suffix "jpg" or "png" (or "img" for another type).
bool read_embedded_picture(const std::string& path, std::string& bytes, std::string& suffix);
