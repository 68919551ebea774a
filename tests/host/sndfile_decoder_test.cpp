// The decoder add-on, loaded from its image as the host loads it.

#include <host/TAddOnLoader.h>
#include <tests/host/host_test_support.h>
#include <tools/album_writer.h>

#include <gtest/gtest.h>

#include <cstring>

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

} // namespace
