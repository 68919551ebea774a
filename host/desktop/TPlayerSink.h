#pragma once
/// The desktop player's sink: passes the PCM on to the real sink, at the volume the window sets,
/// waits while paused, and tells the window which track plays and how far it got.

#include <host/TAudioSink.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class TPlayerSink : public TAudioSink {
public:
    /// `onTrack(number, name, seconds)` when a track starts (seconds: its length, 0 when unknown);
    /// `onTime(seconds)` now and then while it plays. Both run on the playing thread.
    TPlayerSink(TAudioSink& out, std::function<void(int, const std::string&, double)> onTrack,
                std::function<void(double)> onTime);

    status_t Open(const PlayerInfoStruct& info, int number, int numberWidth, const std::string& name,
                  std::string& error) override;
    status_t Write(const char* data, int size, std::string& error) override;
    status_t Close(bool complete, std::string& error) override;
    const char* Verb() const override { return fOut.Verb(); }

    /// 0 (silent) to 100 (as decoded).
    void SetVolume(int percent);
    void SetPaused(bool paused);
    bool IsPaused() const;

private:
    TAudioSink& fOut;
    std::function<void(int, const std::string&, double)> fOnTrack;
    std::function<void(double)> fOnTime;
    std::atomic<int> fVolume{100};
    mutable std::mutex fLock;
    std::condition_variable fResumed;
    bool fPaused = false;
    int64 fFrames = 0;
    int fFrameBytes = 4;
    int fRate = 44100;
    int64 fLastReport = 0;
};
