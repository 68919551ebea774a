// The decoder add-on, loaded from its image as the host loads it.

#include <host/TAddOnLoader.h>
#include <tests/host/host_test_support.h>
#include <tools/album_writer.h>

#include <gtest/gtest.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sndfile.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

class SndfileDecoder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_EQ(loader.Load(SNDFILE_DECODER_PATH, error), B_OK) << error;
        decoder = loader.Plugins()[0];
        TToneSpec tone;
        tone.seconds = 0.1;
        tone.sampleRate = 8000;
        tone.format = TToneFormat::kFlac;
        ASSERT_TRUE(write_tone(dir / "tone.flac", tone, error)) << error;
        write_text(dir / "notes.txt", "RIFF but no audio\n");
    }

    ScopedTempFolder dir;
    TAddOnLoader loader;
    InputPlugin* decoder = nullptr;
};

TEST_F(SndfileDecoder, ClaimsOnlyWhatLibsndfileOpens) {
    EXPECT_TRUE(decoder->IsOur((dir / "tone.flac").c_str()));
    for (const std::string& path : {dir / "notes.txt", dir / "missing.wav", dir.path(), std::string()}) {
        EXPECT_FALSE(decoder->IsOur(path.c_str())) << path;
    }
    PlayerInfoStruct info;
    EXPECT_FALSE(decoder->InitPlaying((dir / "notes.txt").c_str(), &info));
}

// A FIFO, a link to one and a socket are declined without waiting for a writer. Each call runs on a
// thread of its own; should one block, the test opens the FIFO for writing, which releases it, and
// fails instead of hanging.
TEST_F(SndfileDecoder, DeclinesWhatIsNoRegularFileWithoutBlocking) {
    const std::string fifo = dir / "pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, dir / "link.flac");
    const std::string socketPath = dir / "sock.wav";
    const int server = listen_on_socket(socketPath);
    ASSERT_GE(server, 0) << socketPath;

    for (const std::string& path : {fifo, dir / "link.flac", socketPath}) {
        SCOPED_TRACE(path);
        PlayerInfoStruct info;
        auto answers = std::async(std::launch::async, [&] {
            return std::vector<bool>{decoder->IsOur(path.c_str()), decoder->GetSongInfo(path.c_str(), &info),
                                     decoder->InitPlaying(path.c_str(), &info)};
        });
        if (answers.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            answers.wait();
            if (writer >= 0) {
                close(writer);
            }
            ADD_FAILURE() << "blocked on it";
            continue;
        }
        EXPECT_EQ(answers.get(), std::vector<bool>({false, false, false}));
        decoder->CleanupPlaying();
    }
    close(server);
}

// AbortPlaying may come from another thread while the track plays: it only ends the track, which
// the playing thread then cleans up.
TEST_F(SndfileDecoder, AbortPlayingEndsTheTrackAtTheNextBuffer) {
    PlayerInfoStruct info;
    ASSERT_TRUE(decoder->InitPlaying((dir / "tone.flac").c_str(), &info));
    char bytes[64];
    char* buffer = bytes;
    ASSERT_GT(decoder->GetAudio(&buffer, sizeof(bytes)), 0);
    std::thread([this] { decoder->AbortPlaying(); }).join();
    EXPECT_EQ(decoder->GetAudio(&buffer, sizeof(bytes)), 0);
    decoder->CleanupPlaying();
    ASSERT_TRUE(decoder->InitPlaying((dir / "tone.flac").c_str(), &info));
    EXPECT_GT(decoder->GetAudio(&buffer, sizeof(bytes)), 0) << "the next track plays again";
    decoder->CleanupPlaying();
}

TEST_F(SndfileDecoder, HandsOutWholeFramesOfTheSourceAndSeeks) {
    std::vector<short> source;
    int channels = 0, rate = 0;
    ASSERT_TRUE(read_samples(dir / "tone.flac", source, channels, rate));

    PlayerInfoStruct info;
    ASSERT_TRUE(decoder->InitPlaying((dir / "tone.flac").c_str(), &info));
    EXPECT_EQ(info.sampleRate, 8000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(info.frameCount, 800);
    EXPECT_STREQ(info.title, "tone.flac");

    // A size that splits a frame gets the whole frames below it.
    char bytes[64];
    char* buffer = bytes;
    ASSERT_EQ(decoder->GetAudio(&buffer, 7), 4);
    short first[2];
    std::memcpy(first, bytes, sizeof(first));
    EXPECT_EQ(first[0], source[0]);
    EXPECT_EQ(first[1], source[1]);
    EXPECT_EQ(decoder->GetAudio(&buffer, 3), -1) << "less than one frame cannot be served";

    decoder->JumpTo(790);
    std::vector<short> tail;
    int got;
    while ((got = decoder->GetAudio(&buffer, sizeof(bytes))) > 0) {
        tail.insert(tail.end(), reinterpret_cast<short*>(bytes), reinterpret_cast<short*>(bytes + got));
    }
    EXPECT_EQ(got, 0);
    EXPECT_EQ(tail, std::vector<short>(source.end() - 20, source.end()));
    decoder->CleanupPlaying();
    EXPECT_EQ(decoder->GetAudio(&buffer, sizeof(bytes)), -1) << "nothing is open any more";

    PlayerInfoStruct song;
    EXPECT_TRUE(decoder->GetSongInfo((dir / "tone.flac").c_str(), &song));
    EXPECT_EQ(song.frameCount, 800);
}

// Reads every sample GetAudio hands out for path.
std::vector<short> decode_all(InputPlugin* decoder, const std::string& path, PlayerInfoStruct& info) {
    std::vector<short> samples;
    if (!decoder->InitPlaying(path.c_str(), &info)) {
        return samples;
    }
    char bytes[4096];
    char* buffer = bytes;
    int got;
    while ((got = decoder->GetAudio(&buffer, sizeof(bytes))) > 0) {
        samples.insert(samples.end(), reinterpret_cast<short*>(bytes), reinterpret_cast<short*>(bytes + got));
    }
    decoder->CleanupPlaying();
    return samples;
}

// A mono floating-point WAV of samples at 8 kHz.
void write_float_wav(const std::string& path, const std::vector<float>& samples) {
    SF_INFO sf{};
    sf.samplerate = 8000;
    sf.channels = 1;
    sf.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &sf);
    ASSERT_NE(file, nullptr);
    sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
}

// The first count samples of little-endian PCM of bits bits, sign-extended.
std::vector<int32_t> wide_samples(const char* bytes, int32 bits, int count) {
    std::vector<int32_t> got;
    for (int i = 0; i < count; i++) {
        int32_t value = 0;
        std::memcpy(&value, bytes + i * bits / 8, size_t(bits / 8));
        const int shift = 32 - bits;
        got.push_back(int32_t(uint32_t(value) << shift) >> shift);
    }
    return got;
}

TEST_F(SndfileDecoder, DepthFollowsWhatTheHostTakesAndFloatSourcesAreNotSilent) {
    write_float_wav(dir / "float.wav", {0.5f, -0.5f, 0.25f, 0.0f});
    struct Case {
        int32 offered;
        int32 bits;
        std::vector<int32_t> first;
    };
    // A host that says nothing gets 16 bits, as before hosts could say.
    const Case cases[] = {{0, 16, {16384, -16384}},
                          {16, 16, {16384, -16384}},
                          {24, 24, {0x400000, -0x400000}},
                          {32, 32, {0x40000000, -0x40000000}}};
    for (const Case& c : cases) {
        PlayerInfoStruct info{};
        info.bitsPerSample = c.offered;
        ASSERT_TRUE(decoder->InitPlaying((dir / "float.wav").c_str(), &info));
        EXPECT_EQ(info.bitsPerSample, c.bits);
        char bytes[64];
        char* buffer = bytes;
        ASSERT_EQ(decoder->GetAudio(&buffer, 2 * c.bits / 8), 2 * c.bits / 8);
        EXPECT_EQ(wide_samples(bytes, c.bits, 2), c.first) << c.offered;
        decoder->CleanupPlaying();
    }
}

// An Ogg Vorbis file cut inside its headers is no audio. libsndfile's failed open leaks libvorbis's
// set-up there, which the sanitizer runs let through for that one stack (scripts/lsan.supp); anything
// else leaked on the way still fails them.
TEST_F(SndfileDecoder, DeclinesAnOggVorbisFileCutInsideItsHeaders) {
    std::string error;
    TToneSpec tone;
    tone.seconds = 0.1;
    tone.sampleRate = 8000;
    tone.format = TToneFormat::kOgg;
    ASSERT_TRUE(write_tone(dir / "whole.ogg", tone, error)) << error;
    ASSERT_TRUE(decoder->IsOur((dir / "whole.ogg").c_str()));
    std::error_code ignored;
    std::filesystem::copy_file(dir / "whole.ogg", dir / "cut.ogg", ignored);
    std::filesystem::resize_file(dir / "cut.ogg", 100);
    EXPECT_FALSE(decoder->IsOur((dir / "cut.ogg").c_str()));
    PlayerInfoStruct info{};
    EXPECT_FALSE(decoder->InitPlaying((dir / "cut.ogg").c_str(), &info));
}

// A damaged floating-point file may hold NaN, which no integer sample stands for: it is silence, at
// every depth, with gain and without, never the full-scale click that converting it unchecked gives.
TEST_F(SndfileDecoder, NanSamplesOfFloatSourcesAreSilence) {
    write_float_wav(dir / "nan.wav", {NAN, 0.5f, -NAN, -0.5f});
    for (int32 bits : {16, 24, 32}) {
        for (int32 volume : {100, 50}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, volume " + std::to_string(volume));
            decoder->NewVolume(volume);
            PlayerInfoStruct info{};
            info.bitsPerSample = bits;
            ASSERT_TRUE(decoder->InitPlaying((dir / "nan.wav").c_str(), &info));
            ASSERT_EQ(info.bitsPerSample, bits);
            const int width = bits / 8;
            char bytes[64];
            char* buffer = bytes;
            ASSERT_EQ(decoder->GetAudio(&buffer, 4 * width), 4 * width);
            const int32_t half = int32_t((int64_t(1) << (bits - 2)) * volume / 100);
            EXPECT_EQ(wide_samples(bytes, bits, 4), (std::vector<int32_t>{0, half, 0, -half}));
            decoder->CleanupPlaying();
        }
    }
    decoder->NewVolume(100);
}

TEST_F(SndfileDecoder, TagsGiveTheTitleAndReplayGainNeverClips) {
    std::string error;
    TToneSpec tone;
    tone.seconds = 0.1;
    tone.sampleRate = 8000;
    tone.channels = 1;
    ASSERT_TRUE(write_tone(dir / "plain.wav", tone, error)) << error;
    std::vector<short> source;
    int channels = 0, rate = 0;
    ASSERT_TRUE(read_samples(dir / "plain.wav", source, channels, rate));
    const short loudest = *std::max_element(source.begin(), source.end());

    struct Case {
        const char* name;
        std::vector<std::string> tags;
        const char* mode;
        int volume;
        double factor;
    };
    const Case cases[] = {
        {"track",
         {"REPLAYGAIN_TRACK_GAIN=-6.0206 dB", "REPLAYGAIN_ALBUM_GAIN=-12.0412 dB"},
         "track",
         100,
         0.5},
        {"album",
         {"REPLAYGAIN_TRACK_GAIN=-6.0206 dB", "REPLAYGAIN_ALBUM_GAIN=-12.0412 dB"},
         "album",
         100,
         0.25},
        {"album falls back to track", {"REPLAYGAIN_TRACK_GAIN=-6.0206 dB"}, "album", 100, 0.5},
        {"off", {"REPLAYGAIN_TRACK_GAIN=-6.0206 dB"}, "off", 100, 1.0},
        // +12 dB would take the peak past full scale: the peak tag limits it.
        {"peak",
         {"REPLAYGAIN_TRACK_GAIN=+12 dB", "REPLAYGAIN_TRACK_PEAK=" + std::to_string(loudest / 32768.0 * 2)},
         "track",
         100,
         0.5 / (loudest / 32768.0)},
        {"volume", {}, "track", 50, 0.5},
        // Gains no analyser gives are damage: ignored, whatever the peak says.
        {"infinite gain", {"REPLAYGAIN_TRACK_GAIN=inf"}, "track", 100, 1.0},
        {"overflowing gain", {"REPLAYGAIN_TRACK_GAIN=1e999 dB"}, "track", 100, 1.0},
        {"gain beyond 60 dB",
         {"REPLAYGAIN_TRACK_GAIN=-90 dB", "REPLAYGAIN_TRACK_PEAK=0.5"},
         "track",
         100,
         1.0},
        {"nan gain", {"REPLAYGAIN_TRACK_GAIN=nan"}, "track", 100, 1.0},
        {"infinite peak",
         {"REPLAYGAIN_TRACK_GAIN=-6.0206 dB", "REPLAYGAIN_TRACK_PEAK=inf"},
         "track",
         100,
         0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tagged by the flac tool, as users' files are.
        const std::string flac = dir / (std::string(c.name) + ".flac");
        std::vector<std::string> argv = {"/usr/bin/flac",   "-s", "-f",        "-T",
                                         "ARTIST=The Band", "-T", "TITLE=Song"};
        for (const std::string& tag : c.tags) {
            argv.insert(argv.end(), {"-T", tag});
        }
        argv.insert(argv.end(), {"-o", flac, dir / "plain.wav"});
        ASSERT_EQ(run_program(argv).status, 0);
        setenv("KESTRUNE_REPLAYGAIN", c.mode, 1);
        decoder->NewVolume(c.volume);
        PlayerInfoStruct info;
        const std::vector<short> got = decode_all(decoder, flac, info);
        decoder->NewVolume(100);
        EXPECT_STREQ(info.title, "The Band \u2013 Song");
        ASSERT_EQ(got.size(), source.size());
        for (size_t i = 0; i < got.size(); i++) {
            const double want = std::clamp(std::nearbyint(source[i] * c.factor), -32768.0, 32767.0);
            ASSERT_NEAR(got[i], want, 1.0) << "sample " << i;
        }
        if (c.factor == 1.0) {
            EXPECT_EQ(got, source) << "no gain: bit for bit";
        }
    }
    unsetenv("KESTRUNE_REPLAYGAIN");
}

} // namespace

void write_short_wav(const std::string& path, int sampleRate) {
    std::string error;
    TToneSpec tone;
    tone.seconds = 0.05;
    tone.sampleRate = sampleRate;
    ASSERT_TRUE(write_tone(path, tone, error)) << error;
}

// A WAV keeps its tags in a LIST INFO chunk or an ID3 chunk, both usually after the audio, as
// taggers write them; with neither, the title is the file's name. Each is asked after an IsOur that
// keeps the file open for the InitPlaying and GetSongInfo after it.
TEST_F(SndfileDecoder, WavTagsAreReadWhereverTaggersPutThem) {
    ASSERT_NO_FATAL_FAILURE(write_short_wav(dir / "plain.wav", 8000));
    struct Case {
        const char* name;
        bool id3;
        bool info;
        const char* title;
    };
    const Case cases[] = {
        {"plain.wav", false, false, "plain.wav"},
        {"id3.wav", true, false, "The Band \u2013 Song"},
        // What is shown of an INFO list is its title alone.
        {"info.wav", false, true, "Song"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        if (path != dir / "plain.wav") {
            std::filesystem::copy_file(dir / "plain.wav", path);
        }
        if (c.id3 || c.info) {
            TagLib::RIFF::WAV::File file(path.c_str());
            ASSERT_TRUE(file.isValid());
            TagLib::Tag* tag = c.id3 ? static_cast<TagLib::Tag*>(file.ID3v2Tag()) : file.InfoTag();
            tag->setArtist("The Band");
            tag->setTitle("Song");
            ASSERT_TRUE(file.save(c.id3 ? TagLib::RIFF::WAV::File::ID3v2 : TagLib::RIFF::WAV::File::Info));
        }
        ASSERT_TRUE(decoder->IsOur(path.c_str()));
        PlayerInfoStruct info;
        ASSERT_TRUE(decoder->GetSongInfo(path.c_str(), &info));
        EXPECT_STREQ(info.title, c.title);
        ASSERT_FALSE(decode_all(decoder, path, info).empty());
        EXPECT_STREQ(info.title, c.title);
    }
}

// The file IsOur opened is played only while the name still leads to it: replaced in between by
// another track or by something that is no audio, the name is what is played or refused.
TEST_F(SndfileDecoder, AFileReplacedAfterIsOurIsOpenedAnew) {
    ASSERT_NO_FATAL_FAILURE(write_short_wav(dir / "track.wav", 8000));
    ASSERT_NO_FATAL_FAILURE(write_short_wav(dir / "other.wav", 16000));
    const std::string track = dir / "track.wav";

    ASSERT_TRUE(decoder->IsOur(track.c_str()));
    std::filesystem::rename(dir / "other.wav", track);
    PlayerInfoStruct info;
    ASSERT_FALSE(decode_all(decoder, track, info).empty());
    EXPECT_EQ(info.sampleRate, 16000);

    ASSERT_TRUE(decoder->IsOur(track.c_str()));
    std::filesystem::rename(dir / "notes.txt", track);
    EXPECT_FALSE(decoder->InitPlaying(track.c_str(), &info));
    decoder->CleanupPlaying();
}
