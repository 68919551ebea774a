// The ALSA sink for real, without a sound card: a temporary HOME whose ~/.asoundrc routes the default
// device through ALSA's file plug-in (over the null device), which writes the raw stream to a file.

#include <tests/host/host_test_support.h>
#include <tools/album_writer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

class AlsaSink : public ::testing::Test {
protected:
    void SetUp() override {
        write_text(dir / ".asoundrc", "pcm.!default {\n"
                                      "    type file\n"
                                      "    slave.pcm \"null\"\n"
                                      "    file \"" +
                                          raw +
                                          "\"\n"
                                          "    format \"raw\"\n"
                                          "}\n");
    }

    std::vector<short> Raw() {
        std::ifstream in(raw, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<short> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

    ScopedTempFolder dir;
    std::string raw = dir / "device.raw";
};

TEST_F(AlsaSink, OneDeviceStaysOpenAcrossAnAlbumAndGetsEverySampleBitExact) {
    std::vector<std::string> args = {KESTRUNE_PLAY_PATH};
    std::vector<short> expected;
    for (int i = 1; i <= 3; i++) {
        TToneSpec tone;
        tone.seconds = 0.15 * i;
        tone.frequency = 200.0 * i;
        tone.format = TToneFormat::kFlac;
        const std::string path = dir / ("0" + std::to_string(i) + ".flac");
        std::string error;
        ASSERT_TRUE(write_tone(path, tone, error)) << error;
        std::vector<short> samples;
        int channels = 0, rate = 0;
        ASSERT_TRUE(read_samples(path, samples, channels, rate));
        expected.insert(expected.end(), samples.begin(), samples.end());
        args.push_back(path);
    }
    const TRunResult run = run_program(args, {"HOME=" + dir.path(), "TMPDIR=" + dir.path()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("3 played, 0 skipped, 0 failed"), std::string::npos) << run.out;
    // The file plug-in starts its file anew each time the device opens: the whole album in it means
    // one opening, and no sample lost or added between the tracks.
    EXPECT_TRUE(Raw() == expected) << "the device got " << Raw().size() << " samples, the album has "
                                   << expected.size();
}

TEST_F(AlsaSink, AChangeOfFormatReopensTheDevice) {
    std::string error;
    TToneSpec tone;
    tone.seconds = 0.2;
    ASSERT_TRUE(write_tone(dir / "1.wav", tone, error)) << error;
    tone.sampleRate = 22050;
    tone.channels = 1;
    ASSERT_TRUE(write_tone(dir / "2.wav", tone, error)) << error;
    std::vector<short> second;
    int channels = 0, rate = 0;
    ASSERT_TRUE(read_samples(dir / "2.wav", second, channels, rate));
    const TRunResult run = run_program({KESTRUNE_PLAY_PATH, dir / "1.wav", dir / "2.wav"},
                                       {"HOME=" + dir.path(), "TMPDIR=" + dir.path()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(Raw() == second) << "the second opening, in the second track's format, wrote the file anew";
}

} // namespace
