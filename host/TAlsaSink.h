#pragma once
/// A sink that plays on the default audio device through ALSA (pcm "default").

#include <host/TAudioSink.h>

typedef struct _snd_pcm snd_pcm_t;

/// Plays each track on ALSA's "default" device, opened per track in the track's format.
class TAlsaSink : public TAudioSink {
public:
    ~TAlsaSink() override;

    /// True when the default device can be opened for playback now.
    static bool DeviceAvailable();

    status_t Open(const PlayerInfoStruct& info, int number, int numberWidth, const std::string& name,
                  std::string& error) override;
    status_t Write(const char* data, int size, std::string& error) override;
    /// Lets the device play out what it holds when complete, drops it otherwise.
    status_t Close(bool complete, std::string& error) override;
    const char* Verb() const override { return "played"; }

private:
    snd_pcm_t* fDevice = nullptr;
    int fFrameBytes = 0;
};
