#pragma once
/// Where decoded tracks go: the audio device, WAV files, or nowhere.

#include <plugin/api/InputPlugin.h>

#include <string>

/// A destination for interleaved signed little-endian PCM of the track's bitsPerSample (16, 24
/// packed, or 32), one track at a time.
class TAudioSink {
public:
    virtual ~TAudioSink() {}
    /// Starts a track in the format info describes. number is the track's playlist number (from 1),
    /// numberWidth the digits to show it with, name the entry's file name. error says why on failure.
    virtual status_t Open(const PlayerInfoStruct& info, int number, int numberWidth, const std::string& name,
                          std::string& error) = 0;
    /// Takes size bytes of PCM (whole frames).
    virtual status_t Write(const char* data, int size, std::string& error) = 0;
    /// Ends the track; complete says whether every frame arrived (false: interrupted or failed). A
    /// sink may stay open for the next track of the same format, so that no gap falls between them.
    virtual status_t Close(bool complete, std::string& error) = 0;
    /// Holds the sound (true) until called with false; a sink without a clock ignores it.
    virtual void Pause(bool) {}
    /// Ends the playlist: what a sink kept open for the next track is finished now.
    virtual status_t End(std::string&) { return B_OK; }
    /// A word for the summary lines: "played", "written", "decoded".
    virtual const char* Verb() const = 0;
    /// Whether it takes the sound at the pace it plays (a device, a silent clock). Only then is the
    /// next entry extracted on a worker while a track plays: a sink that takes sound as fast as it is
    /// decoded leaves no time to overlap, and a thread per track would cost more than it saves.
    virtual bool Paced() const { return false; }
};
