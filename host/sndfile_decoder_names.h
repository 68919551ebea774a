#pragma once
/// The names the decoder add-on goes by, and those of the module that decodes: the add-on image
/// (SndfileDecoder.so) is small and loads the module, which needs libsndfile and TagLib, only when
/// the host first asks it something.

/// The add-on's pluginName and pluginInfo.
inline constexpr char kSndfileDecoderName[] = "SndfileDecoder";
inline constexpr char kSndfileDecoderInfo[] = "WAV, AIFF, FLAC, Ogg, Opus and MP3 through libsndfile";
/// The decoding module, beside the platform library, and the function it exports: it makes the
/// decoder object (an InputPlugin, the caller's to delete).
inline constexpr char kSndfileModuleName[] = "libkestrune_sndfile.so";
inline constexpr char kNewSndfileDecoderSymbol[] = "kestrune_new_sndfile_decoder";
