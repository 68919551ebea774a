#include <host/TSilentSink.h>

#include <thread>

status_t TSilentSink::Open(const PlayerInfoStruct& info, int, int, const std::string&, std::string&) {
    fFrameBytes = info.channels * (info.bitsPerSample / 8);
    fRate = info.sampleRate;
    // A track that follows at once continues the clock, as a device's buffer would.
    if (fDue < Clock::now()) {
        fDue = Clock::now();
    }
    return B_OK;
}

status_t TSilentSink::Write(const char*, int size, std::string&) {
    if (fDue < Clock::now()) {
        fDue = Clock::now();
    }
    fDue += std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(size / fFrameBytes) / fRate));
    std::this_thread::sleep_until(fDue);
    return B_OK;
}

void TSilentSink::Pause(bool) {
    // Nothing is held while paused: the clock starts again from the moment of resuming.
    fDue = Clock::now();
}
