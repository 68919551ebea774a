#pragma once
/// The entry points of libkestrune_media.so, the players' module of what needs the audio libraries
/// (ALSA, libsndfile, TagLib): the device and WAV sinks and the pictures embedded in tracks.
/// media_exports.cpp defines them in the module; media_module.cpp loads it on first use.

#include <host/TAudioSink.h>

#include <string>

/// The module's file name, beside the platform library.
inline constexpr char kMediaModuleName[] = "libkestrune_media.so";
/// The one symbol it exports: a function that returns its table of entry points.
inline constexpr char kMediaEntryPointsSymbol[] = "kestrune_media_entry_points";

/// What the module offers. The sinks are made with new and become the caller's.
struct TMediaEntryPoints {
    /// A sink that plays on the ALSA device `device`.
    TAudioSink* (*makeAlsaSink)(const std::string& device);
    /// Whether the ALSA device can be opened for playback now.
    bool (*alsaDeviceAvailable)(const std::string& device);
    /// A sink that writes WAV files into `folder` (which exists) in `bits` ("" for the source's).
    TAudioSink* (*makeWavSink)(const std::string& folder, const std::string& bits);
    /// read_embedded_picture of host/album/embedded_picture.h.
    bool (*readEmbeddedPicture)(const std::string& path, std::string& bytes, std::string& suffix);
};

using media_entry_points_func = const TMediaEntryPoints* (*)();
