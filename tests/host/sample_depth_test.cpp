// Sample depths from source to output: 16, 24 and floating-point sources through --out and the
// ALSA device, and the dither that reducing to 16 bits adds.

#include <host/sample_format.h>
#include <tests/host/host_test_support.h>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// A ramp across most of full scale with small steps, so that the low bits of every sample matter.
bool write_source(const std::string& path, int format, int frames) {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    std::vector<double> samples(size_t(frames) * 2);
    // The samples are interleaved, and i runs across both channels, so left and right differ and
    // swapped channels would show.
    for (size_t i = 0; i < samples.size(); i++) {
        // The sine stays near 0.9 and cannot clip. The second term adds up to 0.000006, less than
        // one 16-bit step (about 0.00003) but some 50 steps of 24 bits, so a path that loses the
        // low bits is noticed.
        samples[i] = std::sin(double(i) * 0.01234) * 0.9 + double(i % 7) * 1e-6;
    }
    sf_writef_double(file, samples.data(), frames);
    return sf_close(file) == 0;
}

// One file's samples in two forms: ints are left-justified in 32 bits whatever the depth, doubles
// have full scale at 1.0. A file that cannot be opened leaves format at 0 and both lists empty.
struct TRead {
    int format = 0;
    std::vector<int> ints;
    std::vector<double> doubles;
};

TRead read_back(const std::string& path) {
    TRead result;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        return result;
    }
    // The mask drops the container and keeps the encoding, so a FLAC and a WAV of the same depth
    // compare equal.
    result.format = info.format & SF_FORMAT_SUBMASK;
    result.ints.resize(size_t(info.frames * info.channels));
    sf_readf_int(file, result.ints.data(), info.frames);
    // The first read has moved to the end of the file. Without going back, the second would
    // deliver no frames.
    sf_seek(file, 0, SEEK_SET);
    result.doubles.resize(result.ints.size());
    sf_readf_double(file, result.doubles.data(), info.frames);
    sf_close(file);
    // By default libsndfile does not scale floating-point data up when it reads it as integers, so
    // the values from sf_readf_int are replaced here.
    if (result.format == SF_FORMAT_FLOAT || result.format == SF_FORMAT_DOUBLE) {
        // What 32-bit integer samples of floating-point ones are: full scale is 1.0.
        for (size_t i = 0; i < result.ints.size(); i++) {
            // 0.5 becomes 1073741824. 1.0 would become 2147483648, one more than an int holds, so
            // the clamp has to come before the conversion.
            result.ints[i] = int(
                std::clamp(std::nearbyint(result.doubles[i] * 2147483648.0), -2147483648.0, 2147483647.0));
        }
    }
    return result;
}

TEST(SampleFormat, SamplesRoundTripThroughLeftJustifiedValues) {
    for (int32 bits : {16, 24, 32}) {
        // Besides zero and the extremes there is -1 << 16, the smallest negative 16-bit step, and
        // two values with low bits set that the narrower depths must lose.
        const std::vector<int32_t> values = {0,          -1 << 16,  INT32_MIN, INT32_MAX & ~0xFFFF,
                                             0x12345678, -0x7654321};
        std::vector<int32_t> kept(values.size());
        // Only the top bits of each value fit.
        const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : ~((1u << (32 - bits)) - 1);
        for (size_t i = 0; i < values.size(); i++) {
            // The narrowing cuts and does not round: at 16 bits 0x12345678 is expected back as
            // 0x12340000. The mask is applied to unsigned values to keep the sign bit out of the
            // arithmetic.
            kept[i] = int32_t(uint32_t(values[i]) & mask);
        }
        std::vector<char> bytes(values.size() * size_t(sample_bytes(bits)));
        int32_to_samples(values.data(), values.size(), bits, bytes.data());
        std::vector<int32_t> back(values.size());
        samples_to_int32(bytes.data(), bits, values.size(), back.data());
        EXPECT_EQ(back, kept) << bits << " bits";
    }
    // Little-endian whatever the machine: 24-bit 0x123456 is the bytes 56 34 12.
    const int32_t value = 0x12345600;
    char packed[3];
    int32_to_samples(&value, 1, 24, packed);
    EXPECT_EQ(std::memcmp(packed, "\x56\x34\x12", 3), 0);
}

TEST(SampleFormat, DitherKeepsTheMeanAndStaysWithinOneStep) {
    TDither dither;
    struct Case {
        int32_t value;
        double exact;
    };
    // A quarter step above 100, three quarters below -200, and full scale, which must not wrap.
    const Case cases[] = {
        {100 * 65536 + 16384, 100.25}, {-200 * 65536 - 49152, -200.75}, {INT32_MAX, 32767.0}};
    for (const Case& c : cases) {
        // The input is constant, so whatever varies in the output comes from the dither.
        std::vector<int32_t> in(20000, c.value);
        std::vector<int16_t> out(in.size());
        dither.ToInt16(in.data(), in.size(), out.data());
        double sum = 0;
        bool varied = false;
        for (int16_t sample : out) {
            // The unit is one 16-bit step. A full-scale sample that wrapped to -32768 would be
            // 65535 steps off and fail here.
            EXPECT_LE(std::abs(sample - c.exact), 1.75) << c.value;
            sum += sample;
            varied |= sample != out[0];
        }
        // At full scale noise can only push a sample down, since 32767 is the top. The mean is
        // then not expected to match, nor the output to vary.
        if (c.value != INT32_MAX) {
            // Rounding without noise would turn each 100.25 into 100 and miss the mean by 0.25,
            // five times the tolerance.
            EXPECT_NEAR(sum / double(out.size()), c.exact, 0.05) << "no bias at " << c.exact;
            EXPECT_TRUE(varied) << "noise, not a fixed rounding";
        }
    }
}

class SampleDepth : public ::testing::Test {
protected:
    // Runs the real player as a process of its own. HOME points into the test's folder, so ALSA
    // finds the .asoundrc that TheDeviceGetsTheSourcesFormat writes there.
    TRunResult Play(const std::vector<std::string>& args) {
        std::vector<std::string> argv{KESTRUNE_PLAY_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_program(argv, {"TMPDIR=" + dir.path(), "HOME=" + dir.path()});
    }
    ScopedTempFolder dir;
};

TEST_F(SampleDepth, OutWritesTheSourcesDepthOrTheOneAskedFor) {
    constexpr int kFrames = 4000;
    ASSERT_TRUE(write_source(dir / "s16.wav", SF_FORMAT_PCM_16, kFrames));
    ASSERT_TRUE(write_source(dir / "s24.wav", SF_FORMAT_PCM_24, kFrames));
    ASSERT_TRUE(write_source(dir / "f32.wav", SF_FORMAT_FLOAT, kFrames));
    // A 24-bit FLAC as the flac tool writes it.
    ASSERT_EQ(run_program({"/usr/bin/flac", "-s", "-f", "-o", dir / "s24.flac", dir / "s24.wav"}).status, 0);

    // kExact compares left-justified integers, so 16 bits widened to 24 must match with zeros
    // below. kNear allows for rounding between floating-point and 32-bit samples. kDithered bounds
    // the distance from the source and asks for a trace of noise.
    enum class Compare { kExact, kNear, kDithered };
    struct Case {
        const char* source;
        const char* bits;
        int format;
        Compare compare;
    };
    const Case cases[] = {
        {"s16.wav", "", SF_FORMAT_PCM_16, Compare::kExact},
        {"s24.wav", "", SF_FORMAT_PCM_24, Compare::kExact},
        {"s24.flac", "", SF_FORMAT_PCM_24, Compare::kExact},
        {"f32.wav", "", SF_FORMAT_PCM_32, Compare::kNear},
        {"f32.wav", "32f", SF_FORMAT_FLOAT, Compare::kNear},
        {"s16.wav", "24", SF_FORMAT_PCM_24, Compare::kExact},
        {"s24.flac", "16", SF_FORMAT_PCM_16, Compare::kDithered},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.source) + " --bits " + c.bits;
        // The folder's name includes the requested depth, because f32.wav is played twice and each
        // run must find its own output alone.
        const std::string out = dir / ("out-" + std::string(c.source) + c.bits);
        std::vector<std::string> args = {"--out", out};
        if (*c.bits != '\0') {
            args.insert(args.end(), {"--bits", c.bits});
        }
        args.push_back(dir / c.source);
        const TRunResult run = Play(args);
        ASSERT_EQ(run.status, 0) << label << "\n" << run.err;
        // The player chooses the name of the file it writes, so the test takes it from the
        // listing.
        const std::vector<std::string> names = folder_names(out);
        ASSERT_EQ(names.size(), 1u) << label;
        const TRead got = read_back(out + "/" + names[0]);
        const TRead want = read_back(dir / c.source);
        EXPECT_EQ(got.format, c.format) << label;
        ASSERT_EQ(got.ints.size(), want.ints.size()) << label;
        int dithered = 0;
        for (size_t i = 0; i < got.ints.size(); i++) {
            switch (c.compare) {
            case Compare::kExact:
                ASSERT_EQ(got.ints[i], want.ints[i]) << label << " sample " << i;
                break;
            case Compare::kNear:
                ASSERT_NEAR(got.doubles[i], want.doubles[i], 1e-7) << label << " sample " << i;
                break;
            case Compare::kDithered: {
                // Dividing by 65536 gives the source in 16-bit steps with its fraction: 0x12345600
                // becomes 4660.3359375. The output's low 16 bits are zero, so the shift below
                // loses nothing.
                const double exact = double(want.ints[i]) / 65536.0;
                const double sample = double(got.ints[i] >> 16);
                ASSERT_LE(std::abs(sample - exact), 1.5) << label << " sample " << i;
                // floor is what dropping the low bits would give, so this counts the samples where
                // the output differs from a plain cut. More than a tenth of the 8000 have to.
                dithered += sample != std::floor(exact) ? 1 : 0;
                break;
            }
            }
        }
        if (c.compare == Compare::kDithered) {
            EXPECT_GT(dithered, int(got.ints.size()) / 10) << "not merely cut to 16 bits";
        }
    }
}

TEST_F(SampleDepth, TheDeviceGetsTheSourcesFormat) {
    // The ALSA configuration below sends the default device to the null device and copies the
    // stream into this file, so the test needs no sound card and sees the very bytes the player
    // delivered.
    const std::string raw = dir / "device.raw";
    write_text(dir / ".asoundrc", "pcm.!default {\n    type file\n    slave.pcm \"null\"\n    file \"" + raw +
                                      "\"\n    format \"raw\"\n}\n");
    struct Case {
        const char* source;
        int format;
        // The width in which the device must get the samples. The floating-point source is
        // expected as 32-bit integers.
        int32 bits;
    };
    const Case cases[] = {{"s16.wav", SF_FORMAT_PCM_16, 16},
                          {"s24.wav", SF_FORMAT_PCM_24, 24},
                          {"s32.wav", SF_FORMAT_PCM_32, 32},
                          {"f32.wav", SF_FORMAT_FLOAT, 32}};
    for (const Case& c : cases) {
        ASSERT_TRUE(write_source(dir / c.source, c.format, 2000));
        const TRunResult run = Play({dir / c.source});
        ASSERT_EQ(run.status, 0) << c.source << "\n" << run.err;
        std::ifstream in(raw, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const TRead want = read_back(dir / c.source);
        // 2000 stereo frames are 4000 samples: 8000 bytes at 16 bits, 12000 at 24, where a sample
        // takes three bytes and no padding, and 16000 at 32. Bytes left from the case before would
        // also fail here.
        ASSERT_EQ(bytes.size(), want.ints.size() * size_t(c.bits / 8))
            << c.source << ": S" << c.bits << " samples";
        std::vector<int32_t> got(want.ints.size());
        samples_to_int32(bytes.data(), c.bits, got.size(), got.data());
        for (size_t i = 0; i < got.size(); i++) {
            // Equality holds for the 16-bit source too, so no dither may be added when the depth
            // is not reduced. For f32.wav the expected integers are those read_back scaled and
            // clamped itself.
            ASSERT_EQ(got[i], want.ints[i]) << c.source << " sample " << i;
        }
    }
}

} // namespace
