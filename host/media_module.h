#pragma once
/// The players' way to what needs the audio libraries (ALSA, libsndfile, TagLib). It lives in the
/// module libkestrune_media.so beside the platform library, loaded the first time one of these is
/// asked for, so that a run that plays nothing (a listing) never loads those libraries and their
/// codecs, whose symbols the dynamic loader would otherwise search through for every later image.

#include <host/TAudioSink.h>

#include <memory>
#include <string>

/// A sink that plays on the ALSA device `device`; null with error set when the module cannot load.
std::unique_ptr<TAudioSink> make_alsa_sink(const std::string& device, std::string& error);
/// Whether the ALSA device can be opened for playback now (false without the module).
bool alsa_device_available(const std::string& device);
/// A sink that writes WAV files into the existing `folder`; null with error set when the module
/// cannot load.
std::unique_ptr<TAudioSink> make_wav_sink(const std::string& folder, const std::string& bits,
                                          std::string& error);
/// The picture embedded in the audio file at path (see host/album/embedded_picture.h); false when it
/// has none or the module cannot load.
bool embedded_picture_of(const std::string& path, std::string& bytes, std::string& suffix);
