/*
 * Parses cue sheet text into a sheet of files and tracks, then asks for the span of samples a
 * track covers. Positions in the sheet are CD frames, 75 to a second, and become samples only when
 * cue_track_span is given a rate. The tests go from a full sheet through looser styles and one
 * file per track to sheets that must be refused with a reason.
 */
#include <host/album/cue_sheet.h>

#include <gtest/gtest.h>

namespace {

// As Exact Audio Copy writes a single-file sheet: CRLF, REM lines, quoted values, a pre-gap.
const char kEacSheet[] = "REM GENRE Rock\r\n"
                         "REM DATE 1999\r\n"
                         "REM DISCID 8A0A9B0C\r\n"
                         "REM COMMENT \"ExactAudioCopy v1.6\"\r\n"
                         "PERFORMER \"The Band\"\r\n"
                         "TITLE \"Album Name\"\r\n"
                         "FILE \"The Band - Album Name.flac\" WAVE\r\n"
                         "  TRACK 01 AUDIO\r\n"
                         "    TITLE \"First Song\"\r\n"
                         "    PERFORMER \"The Band\"\r\n"
                         "    INDEX 01 00:00:00\r\n"
                         "  TRACK 02 AUDIO\r\n"
                         "    TITLE \"Second Song\"\r\n"
                         "    PERFORMER \"Guest\"\r\n"
                         "    FLAGS DCP\r\n"
                         "    ISRC USABC9900001\r\n"
                         "    INDEX 00 00:03:10\r\n"
                         "    INDEX 01 00:05:00\r\n"
                         "  TRACK 03 AUDIO\r\n"
                         "    TITLE \"Third\"\r\n"
                         "    INDEX 01 00:09:37\r\n";

// Track 2 has both an INDEX 00 and an INDEX 01, so the test can tell where its pre-gap begins from
// where the track itself starts.
TEST(CueSheetTest, ReadsAnEacSheetWithItsPregapGivenToTheTrackBefore) {
    TCueSheet sheet;
    std::string error;
    ASSERT_TRUE(parse_cue_sheet(kEacSheet, sheet, error)) << error;
    EXPECT_EQ(sheet.title, "Album Name");
    EXPECT_EQ(sheet.performer, "The Band");
    ASSERT_EQ(sheet.files, std::vector<std::string>{"The Band - Album Name.flac"});
    ASSERT_EQ(sheet.tracks.size(), 3u);
    EXPECT_EQ(sheet.tracks[1].title, "Second Song");
    EXPECT_EQ(sheet.tracks[1].performer, "Guest");
    // A track without a PERFORMER line stays empty here; the album's performer is not copied into
    // it.
    EXPECT_EQ(sheet.tracks[2].performer, "");
    // This is the position of INDEX 00, not the length of the gap: 00:03:10 is 3 * 75 + 10 = 235,
    // while the gap up to INDEX 01 at 375 is 140 frames long.
    EXPECT_EQ(sheet.tracks[1].pregap, 3 * 75 + 10);
    EXPECT_EQ(sheet.tracks[1].start, 5 * 75);

    // 588 samples per CD frame at 44.1 kHz; track 1 runs up to track 2's INDEX 01, pre-gap included.
    TCueSpan first = cue_track_span(sheet, 0, 44100);
    EXPECT_EQ(first.startFrame, 0);
    // The end equals the start of track 2, 375 * 588 = 220500 samples, so the two spans meet with
    // nothing lost or played twice.
    EXPECT_EQ(first.endFrame, 375 * 588);
    TCueSpan last = cue_track_span(sheet, 2, 44100);
    EXPECT_EQ(last.startFrame, (9 * 75 + 37) * 588);
    // The sheet does not say how long the file is, so the last track's end is -1, meaning up to
    // the end of the file.
    EXPECT_EQ(last.endFrame, -1);
    // The same position at another rate: 48000 / 75 is 640 samples per CD frame, which puts track
    // 2 at 240000.
    EXPECT_EQ(cue_track_span(sheet, 1, 48000).startFrame, 375 * 640);
}

TEST(CueSheetTest, ReadsTheStylesOtherToolsAndHandsWrite) {
    struct Case {
        const char* text;
        const char* file;
        const char* title;
        // In CD frames: 01:00:00 is 60 * 75 = 4500, and 120:00:00 is 540000.
        int64_t secondStart;
    } const cases[] = {
        // A BOM, lower-case commands, a tab indent.
        {"\xEF\xBB\xBF"
         "file \"a.wav\" wave\n\ttrack 01 audio\n\ttitle \"One\"\n\tindex 01 00:00:00\n"
         "\ttrack 02 audio\n\tindex 01 01:00:00\n",
         "a.wav", "One", 60 * 75},
        // Values without quotes keep their spaces; a file name without quotes too.
        {"FILE Side A.flac WAVE\nTRACK 01 AUDIO\nTITLE Unquoted Title Here\nINDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\nINDEX 01 00:02:00\n",
         "Side A.flac", "Unquoted Title Here", 150},
        // An escaped quote inside a title; minutes past 99 on a long image.
        {"FILE \"long.flac\" WAVE\nTRACK 01 AUDIO\nTITLE \"Say \\\"Hi\\\"\"\nINDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\nINDEX 01 120:00:00\n",
         "long.flac", "Say \"Hi\"", 120 * 60 * 75},
    };
    for (const Case& each : cases) {
        TCueSheet sheet;
        std::string error;
        ASSERT_TRUE(parse_cue_sheet(each.text, sheet, error)) << each.text << ": " << error;
        // Checked with ASSERT because the lines below index both tracks.
        ASSERT_EQ(sheet.tracks.size(), 2u) << each.text;
        EXPECT_EQ(sheet.tracks[0].file, each.file);
        EXPECT_EQ(sheet.tracks[0].title, each.title);
        EXPECT_EQ(sheet.tracks[1].start, each.secondStart);
    }
}

// A following track ends the one before it only when both lie in the same file. Track 1 therefore
// has an end of -1 although track 2 comes next, and track 2 starts at its own INDEX 01, one second
// or 44100 samples into 02.wav.
TEST(CueSheetTest, TracksOfSeparateFilesEachPlayToTheirFilesEnd) {
    const char text[] = "FILE \"01.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                        "FILE \"02.wav\" WAVE\nTRACK 02 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:01:00\n";
    TCueSheet sheet;
    std::string error;
    ASSERT_TRUE(parse_cue_sheet(text, sheet, error)) << error;
    EXPECT_EQ(sheet.files.size(), 2u);
    EXPECT_EQ(cue_track_span(sheet, 0, 44100).endFrame, -1);
    EXPECT_EQ(cue_track_span(sheet, 1, 44100).startFrame, 75 * 588);
}

// The third sheet has only an INDEX 00, which does not count as a start. In the last one both
// tracks start at 0, which would leave track 1 without any length.
TEST(CueSheetTest, RefusesASheetWithoutAPlaceToStart) {
    const char* const unusable[] = {
        "",
        "garbage\x01\n",
        "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 00 00:00:00\n",
        "TRACK 01 AUDIO\nINDEX 01 00:00:00\n",                      // no FILE before the track
        "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:61:00\n", // 61 seconds
        "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
    };
    for (const char* text : unusable) {
        TCueSheet sheet;
        std::string error;
        EXPECT_FALSE(parse_cue_sheet(text, sheet, error)) << text;
        // A refusal has to come with a message, as the sheet alone cannot tell the caller what was
        // wrong.
        EXPECT_FALSE(error.empty()) << text;
    }
}

} // namespace
