/*
 * Forwards 16-bit PCM to another sink, holding each Write while paused and scaling samples below
 * full volume. Open resets the frame count and rate that Write's clock reports depend on, so it
 * must precede the track's first Write. Pause and volume may change from another thread: one is
 * guarded by a lock, the other is atomic.
 */
#include <host/desktop/TPlayerSink.h>

#include <algorithm>
#include <cstring>
#include <vector>

TPlayerSink::TPlayerSink(TAudioSink& out, std::function<void(int, const std::string&, double)> onTrack,
                         std::function<void(double)> onTime)
    : fOut(out), fOnTrack(std::move(onTrack)), fOnTime(std::move(onTime)) {}

status_t TPlayerSink::Open(const PlayerInfoStruct& info, int number, int numberWidth, const std::string& name,
                           std::string& error) {
    fFrames = 0;
    fLastReport = 0;
    fRate = info.sampleRate > 0 ? info.sampleRate : 44100;
    // At least one channel is assumed, so Write never divides by zero; stereo gives 4 bytes a
    // frame.
    fFrameBytes = std::max(1, int(info.channels)) * 2;
    fOnTrack(number, name, info.frameCount > 0 ? double(info.frameCount) / fRate : 0.0);
    return fOut.Open(info, number, numberWidth, name, error);
}

status_t TPlayerSink::Write(const char* data, int size, std::string& error) {
    {
        std::unique_lock<std::mutex> guard(fLock);
        fResumed.wait(guard, [this] { return !fPaused; });
    }
    // At 44100 Hz a report needs 11025 new frames, so stereo buffers of 4096 bytes (1024 frames)
    // report on the eleventh.
    fFrames += size / fFrameBytes;
    // A few reports a second are enough for a clock.
    if (fFrames - fLastReport >= fRate / 4) {
        fLastReport = fFrames;
        fOnTime(double(fFrames) / fRate);
    }
    int volume = fVolume.load();
    if (volume >= 100)
        return fOut.Write(data, size, error);
    // Scaling works on a copy because the caller's data is const; at volume 50 a sample of -32768
    // becomes -16384.
    std::vector<int16> samples(size_t(size) / 2);
    memcpy(samples.data(), data, samples.size() * 2);
    for (int16& sample : samples)
        sample = int16(int32(sample) * volume / 100);
    return fOut.Write(reinterpret_cast<const char*>(samples.data()), int(samples.size() * 2), error);
}

status_t TPlayerSink::Close(bool complete, std::string& error) {
    return fOut.Close(complete, error);
}

void TPlayerSink::SetVolume(int percent) {
    fVolume.store(std::clamp(percent, 0, 100));
}

void TPlayerSink::SetPaused(bool paused) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        fPaused = paused;
    }
    fResumed.notify_all();
}

bool TPlayerSink::IsPaused() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fPaused;
}
