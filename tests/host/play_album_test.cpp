// Albums as rippers and packers make them, through the real programs: a FLAC image with the cue
// sheet Exact Audio Copy writes, a FLAC carrying its own sheet, a playlist in the album's folder,
// packed by Info-ZIP's zip. Tones come from sox, images from the flac tool.

#include <tests/host/host_test_support.h>
#include <tests/support/run_program.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// CRLF, REM lines, a pre-gap, and the WAV the ripper wrote named, not the FLAC it became.
const char kEacSheet[] = "REM GENRE Rock\r\n"
                         "REM DATE 2001\r\n"
                         "REM COMMENT \"ExactAudioCopy v1.6\"\r\n"
                         "PERFORMER \"The Band\"\r\n"
                         "TITLE \"Album Name\"\r\n"
                         "FILE \"Album.wav\" WAVE\r\n"
                         "  TRACK 01 AUDIO\r\n"
                         "    TITLE \"First Song\"\r\n"
                         "    INDEX 01 00:00:00\r\n"
                         "  TRACK 02 AUDIO\r\n"
                         "    TITLE \"AC/DC Cover\"\r\n"
                         "    PERFORMER \"Guest\"\r\n"
                         "    INDEX 00 00:01:20\r\n"
                         "    INDEX 01 00:01:50\r\n"
                         "  TRACK 03 AUDIO\r\n"
                         "    TITLE \"Third\"\r\n"
                         "    INDEX 01 00:03:00\r\n";
// Sample frames at 44.1 kHz where tracks 2 and 3 start: 588 per CD frame.
constexpr int kSecond = (1 * 75 + 50) * 588;
constexpr int kThird = 3 * 75 * 588;

class PlayAlbum : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(tmp);
        std::filesystem::create_directories(album);
        Tool({"/usr/bin/sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "4", "sine", "440",
              "sine", "660", "vol", "0.5"});
        Tool({"/usr/bin/flac", "-s", "-f", "-o", album + "/Album.flac", wav});
        write_text(album + "/Album.cue", kEacSheet);
        write_text(album + "/Album.log", "Exact Audio Copy V1.6 from 23. October 2020\r\n");
        write_text(album + "/folder.jpg", "\xFF\xD8\xFF\xE0 not a whole JPEG");
    }

    void Tool(const std::vector<std::string>& args) { ASSERT_EQ(run(args).first, 0) << args[0]; }

    // Info-ZIP's zip, run in folder, storing the items by their relative names.
    std::string Zip(const std::string& name, const std::string& folder,
                    const std::vector<std::string>& items) {
        std::vector<std::string> args = {"/usr/bin/env", "-C", folder,    "/usr/bin/zip",
                                         "-q",           "-r", dir / name};
        args.insert(args.end(), items.begin(), items.end());
        Tool(args);
        return dir / name;
    }

    TRunResult Play(const std::vector<std::string>& args) {
        std::vector<std::string> argv{KESTRUNE_PLAY_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_program(argv, {"TMPDIR=" + tmp});
    }

    // The samples of frames [first, last) of the source, as sox trim cuts them (last -1: to the end).
    std::vector<short> SoxTrim(int first, int last) {
        const std::string cut = dir / "cut.wav";
        std::vector<std::string> args = {"/usr/bin/sox", wav, cut, "trim", std::to_string(first) + "s"};
        if (last >= 0) {
            args.push_back("=" + std::to_string(last) + "s");
        }
        Tool(args);
        std::vector<short> samples;
        int channels = 0, rate = 0;
        EXPECT_TRUE(read_samples(cut, samples, channels, rate));
        return samples;
    }

    ScopedTempFolder dir;
    std::string tmp = dir / "tmp";
    std::string album = dir / "The Band - Album Name";
    std::string wav = dir / "Album.wav";
};

TEST_F(PlayAlbum, ACueImageInAZipPlaysAsItsTracksCutWhereSoxCutsThem) {
    const std::string zip = Zip("album.zip", dir.path(), {"The Band - Album Name"});
    const std::string out = dir / "wav";
    const TRunResult run = Play({"--out", out, "--replaygain", "off", "-v", zip});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("01/03  The Band \u2013 First Song  written"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("02/03  Guest \u2013 AC/DC Cover  written"), std::string::npos) << run.out;
    // The folder entry zip adds is no track, and counts as skipped as ever.
    EXPECT_NE(run.out.find("3 written, 1 skipped, 0 failed"), std::string::npos) << run.out;
    for (const char* side : {"Album.cue", "Album.log", "folder.jpg"}) {
        EXPECT_NE(run.err.find(std::string("not a track: The Band - Album Name/") + side), std::string::npos)
            << run.err;
    }
    const std::pair<std::string, std::pair<int, int>> tracks[] = {
        {"01 - First Song.wav", {0, kSecond}},
        {"02 - AC-DC Cover.wav", {kSecond, kThird}},
        {"03 - Third.wav", {kThird, -1}},
    };
    for (const auto& [name, span] : tracks) {
        std::vector<short> written;
        int channels = 0, rate = 0;
        ASSERT_TRUE(read_samples(out + "/" + name, written, channels, rate)) << name;
        EXPECT_TRUE(written == SoxTrim(span.first, span.second)) << name << ": not bit-exact";
    }

    // Positions count cue tracks: --start 3 plays the last one only.
    const TRunResult third = Play({"--null", "--start", "3", zip});
    ASSERT_EQ(third.status, 0) << third.err;
    EXPECT_NE(third.out.find("03/03  The Band \u2013 Third  decoded 0:01"), std::string::npos) << third.out;
    EXPECT_EQ(third.out.find("02/03"), std::string::npos) << third.out;
}

TEST_F(PlayAlbum, AFlacCarryingItsOwnSheetIsSplitTheSameWay) {
    const std::string image = album + "/Album.flac";
    const std::string comment = dir / "comment.flac";
    std::filesystem::copy_file(image, comment);
    Tool({"/usr/bin/metaflac", "--set-tag-from-file=CUESHEET=" + album + "/Album.cue", comment});
    const std::string block = dir / "block.flac";
    std::filesystem::copy_file(image, block);
    Tool({"/usr/bin/metaflac", "--import-cuesheet-from=" + album + "/Album.cue", block});
    std::filesystem::create_directories(dir / "inner");
    std::filesystem::copy_file(block, dir / "inner/Only.flac");
    const std::string zip = Zip("single.zip", dir / "inner", {"Only.flac"});
    for (const std::string& source : {comment, block, zip}) {
        const TRunResult run = Play({"--null", source});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("3 decoded, 0 skipped, 0 failed, 0:04 in total"), std::string::npos)
            << source << "\n"
            << run.out;
    }
}

TEST_F(PlayAlbum, ASheetThatCannotBeUsedIsToldAndTheImagePlaysWhole) {
    struct Case {
        const char* sheet;
        const char* note;
    } const cases[] = {
        {"FILE \"Other Album.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n",
         "cue sheet ignored: it names \"Other Album.wav\", which is not beside it"},
        {"FILE \"Album.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 00 00:00:00\r\n",
         "cue sheet ignored: no track with an INDEX 01"},
    };
    for (const Case& each : cases) {
        write_text(album + "/Album.cue", each.sheet);
        const TRunResult run = Play({"--null", album});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(album + "/Album.cue: " + each.note), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("01/01  Album.flac  decoded 0:04"), std::string::npos) << run.out;
    }
}

TEST_F(PlayAlbum, APlaylistInTheAlbumFolderGivesTheOrder) {
    const std::string tracks = dir / "Tracks";
    std::filesystem::create_directories(tracks + "/Disc 1");
    for (const char* name : {"01 Intro.wav", "02 Song.wav", "03 Outro.wav"}) {
        Tool({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", tracks + "/Disc 1/" + name, "synth",
              "0.2", "sine", "300"});
    }
    // As Windows tools write one: a BOM, CRLF, backslashes, a name in other case.
    write_text(tracks + "/Disc 1/album.m3u8", "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1,Outro\r\n.\\03 OUTRO.wav\r\n"
                                              "01 Intro.wav\r\n");
    // Stored in an order of its own, so that each order shows.
    const std::string zip =
        Zip("ordered.zip", tracks,
            {"Disc 1/02 Song.wav", "Disc 1/01 Intro.wav", "Disc 1/03 Outro.wav", "Disc 1/album.m3u8"});
    const TRunResult ordered = Play({"--null", zip});
    ASSERT_EQ(ordered.status, 0) << ordered.err;
    const size_t outro = ordered.out.find("01/03  Disc 1/03 Outro.wav");
    const size_t intro = ordered.out.find("02/03  Disc 1/01 Intro.wav");
    const size_t song = ordered.out.find("03/03  Disc 1/02 Song.wav");
    EXPECT_TRUE(outro != std::string::npos && intro != std::string::npos && song != std::string::npos)
        << ordered.out;
    // --no-sort keeps the archive's own order.
    const TRunResult kept = Play({"--null", "--no-sort", zip});
    EXPECT_NE(kept.out.find("01/03  Disc 1/02 Song.wav"), std::string::npos) << kept.out;
    EXPECT_NE(kept.out.find("03/03  Disc 1/03 Outro.wav"), std::string::npos) << kept.out;
}

} // namespace
