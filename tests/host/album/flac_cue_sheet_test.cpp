/*
 * Reads the cue sheet a FLAC file carries, in either of two forms: the format's own cue sheet
 * block, with positions in samples, or the text of a sheet kept in a CUESHEET comment. Each test
 * encodes a short rip with the real tools and puts the sheet in, or leaves it out. Both forms must
 * yield the same TCueSheet type that cue_track_span works on.
 */
#include <host/album/flac_cue_sheet.h>

#include <tests/support/ScopedTempFolder.h>
#include <tests/support/run_program.h>

#include <gtest/gtest.h>

namespace {

// The last track starts at 00:03:30, which is 3.4 seconds, so the 5-second rip is long enough to
// hold all three.
const char kSheet[] = "PERFORMER \"Artist\"\r\nTITLE \"Image\"\r\nFILE \"rip.wav\" WAVE\r\n"
                      "  TRACK 01 AUDIO\r\n    TITLE \"One\"\r\n    INDEX 01 00:00:00\r\n"
                      "  TRACK 02 AUDIO\r\n    TITLE \"Two\"\r\n    INDEX 00 00:01:00\r\n"
                      "    INDEX 01 00:02:00\r\n"
                      "  TRACK 03 AUDIO\r\n    TITLE \"Three\"\r\n    INDEX 01 00:03:30\r\n";

class FlacCueSheetTest : public TempFolderTest {
protected:
    /// A 5-second CD-format rip encoded by the flac tool.
    std::string MakeRip(const std::vector<std::string>& flacOptions) {
        std::string wav = folder / "rip.wav";
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a string.
        EXPECT_EQ(run({"/usr/bin/sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "5", "sine",
                       "440"})
                      .first,
                  0);
        std::vector<std::string> args = {"/usr/bin/flac", "-s", "-f", "-o", folder / "rip.flac"};
        args.insert(args.end(), flacOptions.begin(), flacOptions.end());
        args.push_back(wav);
        EXPECT_EQ(run(args).first, 0);
        return folder / "rip.flac";
    }
};

TEST_F(FlacCueSheetTest, ReadsTheCueSheetBlockInSamples) {
    // The sheet has to be on disk before MakeRip, since flac reads it while encoding.
    std::string sheetFile = folder.write("rip.cue", kSheet);
    std::string flac = MakeRip({"--cuesheet=" + sheetFile});
    TCueSheet sheet;
    std::string error;
    ASSERT_TRUE(read_flac_cue_sheet(flac, sheet, error)) << error;
    ASSERT_EQ(sheet.tracks.size(), 3u);
    // The sheet's FILE line says rip.wav, but the audio is in the FLAC itself, so its name takes
    // over.
    EXPECT_EQ(sheet.tracks[0].file, "rip.flac");
    // 2 seconds of 75 frames at 588 samples each make 88200.
    EXPECT_EQ(sheet.tracks[1].startSample, 2 * 75 * 588);
    EXPECT_EQ(cue_track_span(sheet, 0, 44100).endFrame, 2 * 75 * 588);
    EXPECT_EQ(cue_track_span(sheet, 2, 44100).startFrame, (3 * 75 + 30) * 588);
    EXPECT_EQ(cue_track_span(sheet, 2, 44100).endFrame, -1);
}

TEST_F(FlacCueSheetTest, ReadsACueSheetComment) {
    std::string flac = MakeRip({});
    std::string sheetFile = folder.write("rip.cue", kSheet);
    // Here the sheet is added after encoding, as text, so titles come through along with the
    // positions.
    ASSERT_EQ(run({"/usr/bin/metaflac", "--set-tag-from-file=CUESHEET=" + sheetFile, flac}).first, 0);
    TCueSheet sheet;
    std::string error;
    ASSERT_TRUE(read_flac_cue_sheet(flac, sheet, error)) << error;
    ASSERT_EQ(sheet.tracks.size(), 3u);
    EXPECT_EQ(sheet.title, "Image");
    EXPECT_EQ(sheet.tracks[2].title, "Three");
    EXPECT_EQ(sheet.tracks[2].file, "rip.flac");
}

TEST_F(FlacCueSheetTest, SaysWhyThereIsNone) {
    std::string plain = MakeRip({});
    // The file stops three bytes after the marker, inside the four-byte header of its first
    // metadata block. The length is given because one of the bytes is zero.
    std::string cut = folder.write("cut.flac", std::string("fLaC\x05\x00\x10", 7));
    // MakeRip above left this file behind, so it exists and fails for not being FLAC.
    std::string wav = folder / "rip.wav";
    for (const std::string& path : {plain, cut, wav, folder / "absent.flac"}) {
        TCueSheet sheet;
        std::string error;
        EXPECT_FALSE(read_flac_cue_sheet(path, sheet, error)) << path;
        EXPECT_FALSE(error.empty()) << path;
    }
}

} // namespace
