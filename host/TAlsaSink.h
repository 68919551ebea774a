#pragma once
/// A sink that plays on an ALSA device ("default" unless the user names one).

#include <host/TAudioSink.h>
#include <host/sample_format.h>

#include <vector>

typedef struct _snd_pcm snd_pcm_t;

#include <string>

/// Plays each track on an ALSA device. The device stays open from one track to the next while the
/// format stays the same, so that consecutive tracks play without a gap; it is reopened when the
/// format changes.
class TAlsaSink : public TAudioSink {
public:
    explicit TAlsaSink(const std::string& device = "default");
    ~TAlsaSink() override;

    /// True when the device can be opened for playback now.
    static bool DeviceAvailable(const std::string& device = "default");

    status_t Open(const PlayerInfoStruct& info, int number, int numberWidth, const std::string& name,
                  std::string& error) override;
    status_t Write(const char* data, int size, std::string& error) override;
    /// A complete track leaves the device open and playing, for the next track; otherwise what it
    /// holds is dropped and it closes.
    status_t Close(bool complete, std::string& error) override;
    /// Holds what the device has (snd_pcm_pause where the device can), or drops it where it cannot.
    void Pause(bool pause) override;
    /// Lets the device play out what it holds, then closes it.
    status_t End(std::string& error) override;
    const char* Verb() const override { return "played"; }
    bool Paced() const override { return true; }

private:
    void CloseDevice(bool drain);

    std::string fName;
    snd_pcm_t* fDevice = nullptr;
    /// The track's sample depth, and the device's (16 when it refused the track's).
    int32 fSourceBits = 16;
    int32 fDeviceBits = 16;
    TDither fDither;
    std::vector<int32_t> fWide;
    std::vector<int16_t> fNarrow;
    int fFrameBytes = 0;
    int fRate = 0;
    int fChannels = 0;
};
