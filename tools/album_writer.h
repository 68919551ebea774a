#pragma once
/// Writes sample albums: tones through libsndfile, archives through libarchive's write API. Used by
/// kestrune-make-album and by tests that need real audio inside real archives.

#include <string>
#include <vector>

/// The audio formats a tone can be written in.
enum class TToneFormat { kWav, kFlac, kOgg };

/// One tone: a sine of frequency Hz for seconds, at sampleRate, in channels channels.
struct TToneSpec {
    double frequency = 440;
    double seconds = 1;
    int sampleRate = 44100;
    int channels = 2;
    TToneFormat format = TToneFormat::kWav;
};

/// Writes a tone to path. False (with error set) on failure.
bool write_tone(const std::string& path, const TToneSpec& tone, std::string& error);

/// One archive entry: the name inside the archive, and either a file to store or nothing (a folder
/// entry, whose name ends in "/").
struct TArchiveItem {
    std::string name;
    std::string sourcePath;
};

/// The archive formats written.
enum class TArchiveFormat { kZip, kSevenZip, kTarGz };

/// Packs items into a new archive at path, in the order given. False (with error set) on failure.
bool write_archive(const std::string& path, TArchiveFormat format, const std::vector<TArchiveItem>& items,
                   std::string& error);

/// The file name extension of a tone format, without the dot.
const char* tone_extension(TToneFormat format);
