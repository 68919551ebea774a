#pragma once
/// A sink that takes the sound at the pace a device would, and discards it: playing in real time
/// without sound (keys, progress and timing behave as on a device).

#include <host/TAudioSink.h>

#include <chrono>

/// Discards every frame, each buffer after the time it would take to play.
class TSilentSink : public TAudioSink {
public:
    status_t Open(const PlayerInfoStruct& info, int, int, const std::string&, std::string&) override;
    status_t Write(const char* data, int size, std::string& error) override;
    status_t Close(bool, std::string&) override { return B_OK; }
    void Pause(bool pause) override;
    const char* Verb() const override { return "played"; }
    bool Paced() const override { return true; }

private:
    using Clock = std::chrono::steady_clock;
    int fFrameBytes = 4;
    int fRate = 44100;
    /// When the sound written so far would have finished playing.
    Clock::time_point fDue;
};
