// What the player prints about a track: times as a clock shows them, names made safe.

#include <host/TPlaylist.h>
#include <host/TTrackProgress.h>
#include <host/track_names.h>
#include <support/printable_text.h>

#include <gtest/gtest.h>

namespace {

TEST(TrackDisplay, TimesAreTruncatedAndGainHoursFromAnHour) {
    // Fractions are dropped, not rounded, so 59.999 stays at 0:59. 36061 is 10 * 3600 + 60 + 1,
    // giving 10:01:01, where minutes gain a leading zero once hours appear. A negative time shows
    // as 0:00.
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},       {2.5, "0:02"},     {59.999, "0:59"},    {60, "1:00"},
        {3599.9, "59:59"}, {3600, "1:00:00"}, {36061, "10:01:01"}, {-3, "0:00"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(TTrackProgress::FormatTime(seconds), text) << seconds;
    }
}

TEST(TrackDisplay, ControlCharactersAreEscapedLayoutOnlyWhenAsked) {
    // The bytes c2 9b are UTF-8 for the control character U+009B, while c3 a9 is a printable
    // letter that must pass through unchanged.
    const std::string name = "a\nb\tc\x1b[2J\x7f\xc2\x9b\xc3\xa9";
    EXPECT_EQ(printable_text(name), "a^Jb^Ic^[[2J^?\\u009B\xc3\xa9");
    // Only newline and tab survive here; the escape byte still becomes ^[, so no terminal sequence
    // gets through.
    EXPECT_EQ(printable_text(name, true), "a\nb\tc^[[2J^?\\u009B\xc3\xa9");
}

// The window names a track beside its archive as kestrune-play names an archive inside archives.
TEST(TrackDisplay, ASourceIsNamedWithOneSeparatorAtEveryLevel) {
    TTrack plain;
    plain.path = "/music/a\tb.flac";
    TTrack entry;
    entry.path = "/tmp/ZEPAR/music/Box Set.zip/2/Booklet.ogg";
    entry.archive = "/music/Box Set.zip";
    entry.entryPath = "Extras/Booklet.ogg";
    TTrack inner = entry;
    inner.path = "/tmp/ZEPAR/tmp/ZEPAR/music/Box Set.zip/0/CD1.zip/0/01 Intro.flac";
    inner.archive = "/tmp/ZEPAR/music/Box Set.zip/0/CD1.zip";
    inner.entryPath = "01 Intro.flac";
    // This prefix ends in its own separator, so the expected name is the prefix followed directly
    // by entryPath.
    inner.within = "Box Set.zip: CD1.zip: ";
    EXPECT_EQ(track_source_name(plain), "/music/a^Ib.flac");
    EXPECT_EQ(track_source_name(entry), "Box Set.zip: Extras/Booklet.ogg");
    EXPECT_EQ(track_source_name(inner), "Box Set.zip: CD1.zip: 01 Intro.flac");
    EXPECT_EQ(track_source_name(inner), track_shown_name(inner, false));
}

} // namespace
