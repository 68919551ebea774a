// The desktop player's sink: the volume scales what reaches the real sink, a pause holds it back,
// and the window hears of each track and of the time.

#include <host/desktop/TPlayerSink.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <vector>

namespace {

// Keeps every sample written to it.
class RecordingSink : public TAudioSink {
public:
    status_t Open(const PlayerInfoStruct&, int, int, const std::string&, std::string&) override {
        return B_OK;
    }
    // Called from the test's own thread or from a writer thread, so the samples are appended under
    // the lock that Samples() takes too.
    status_t Write(const char* data, int size, std::string&) override {
        std::lock_guard<std::mutex> guard(fLock);
        // The size is in bytes and a sample takes two, so 8 bytes become 4 samples; the copy
        // avoids reading the byte buffer through a misaligned int16 pointer.
        std::vector<int16> chunk(size_t(size) / 2);
        memcpy(chunk.data(), data, chunk.size() * 2);
        fSamples.insert(fSamples.end(), chunk.begin(), chunk.end());
        return B_OK;
    }
    status_t Close(bool, std::string&) override { return B_OK; }
    const char* Verb() const override { return "recorded"; }
    // Returns a copy made under the lock, so a test can look while a write may still be in
    // progress.
    std::vector<int16> Samples() {
        std::lock_guard<std::mutex> guard(fLock);
        return fSamples;
    }

private:
    std::mutex fLock;
    std::vector<int16> fSamples;
};

// A frame is two 16-bit samples, 4 bytes. At 8 frames a second the lengths stay easy to work out:
// 16 frames last 2 seconds. A negative count stands for an unknown length.
PlayerInfoStruct stereo(int64 frames) {
    PlayerInfoStruct info{};
    info.sampleRate = 8;
    info.channels = 2;
    info.bitsPerSample = 16;
    info.frameCount = frames;
    return info;
}

TEST(PlayerSink, VolumeScalesTheSamples) {
    const std::vector<int16> samples = {1000, -1000, 32767, -32768};
    struct Case {
        int volume;
        std::vector<int16> expected;
    };
    // At 50, 32767 halves to 16383.5 and 16383 is expected, so rounding up would fail.
    const Case cases[] = {
        {100, {1000, -1000, 32767, -32768}},
        {50, {500, -500, 16383, -16384}},
        {0, {0, 0, 0, 0}},
        // Out of range: held to the range, never amplified or inverted.
        {250, {1000, -1000, 32767, -32768}},
        {-5, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        // A new recorder for each case, since samples pile up across writes.
        RecordingSink out;
        TPlayerSink sink(
            out, [](int, const std::string&, double) {}, [](double) {});
        sink.SetVolume(c.volume);
        std::string error;
        ASSERT_EQ(sink.Open(stereo(2), 1, 1, "tone", error), B_OK);
        ASSERT_EQ(sink.Write(reinterpret_cast<const char*>(samples.data()), int(samples.size() * 2), error),
                  B_OK);
        EXPECT_EQ(out.Samples(), c.expected);
    }
}

TEST(PlayerSink, PauseHoldsTheSoundBackUntilResumed) {
    RecordingSink out;
    TPlayerSink sink(
        out, [](int, const std::string&, double) {}, [](double) {});
    std::string error;
    ASSERT_EQ(sink.Open(stereo(1), 1, 1, "tone", error), B_OK);
    sink.SetPaused(true);
    const int16 frame[2] = {7, 7};
    // Write blocks while paused, so it runs on another thread; called here, it would never reach
    // the resume below. The future is declared last and its destructor waits for the thread, so
    // the frame and both sinks outlive the write.
    auto written = std::async(std::launch::async, [&] {
        std::string writeError;
        return sink.Write(reinterpret_cast<const char*>(frame), 4, writeError);
    });
    // A timeout is the expected result: the write must still be waiting.
    EXPECT_EQ(written.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_TRUE(out.Samples().empty());
    sink.SetPaused(false);
    ASSERT_EQ(written.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(written.get(), B_OK);
    EXPECT_EQ(out.Samples(), (std::vector<int16>{7, 7}));
}

TEST(PlayerSink, TellsOfEachTrackAndOfTheTime) {
    RecordingSink out;
    int number = 0;
    std::string name;
    double length = -1;
    std::vector<double> times;
    TPlayerSink sink(
        out,
        [&](int n, const std::string& s, double seconds) {
            number = n;
            name = s;
            length = seconds;
        },
        [&](double seconds) { times.push_back(seconds); });
    std::string error;
    // 8 frames a second, 16 frames: two seconds, reported every quarter of a second of sound.
    ASSERT_EQ(sink.Open(stereo(16), 3, 2, "Low A.flac", error), B_OK);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(name, "Low A.flac");
    EXPECT_DOUBLE_EQ(length, 2.0);
    // 32 samples are 16 frames. Each of the 8 writes passes 4 samples, or 2 frames, which is a
    // quarter of a second, so the last time told is 8 × 0.25 = 2.0.
    std::vector<int16> frames(32, 1);
    for (int i = 0; i < 8; i++)
        ASSERT_EQ(sink.Write(reinterpret_cast<const char*>(frames.data() + i * 4), 8, error), B_OK);
    // Calling back() on an empty vector is undefined, so the test stops here if no time was told.
    ASSERT_FALSE(times.empty());
    EXPECT_DOUBLE_EQ(times.back(), 2.0);

    // A track of unknown length says so with 0.
    PlayerInfoStruct unknown = stereo(-1);
    ASSERT_EQ(sink.Open(unknown, 4, 2, "stream", error), B_OK);
    // The length still held 2.0 from the first track, so 0 can only come from this second Open.
    EXPECT_DOUBLE_EQ(length, 0.0);
}

} // namespace
