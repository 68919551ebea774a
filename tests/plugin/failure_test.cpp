// A failure {cause, detail} on the wire and back, as hosts and the add-on read it, including what older
// and newer senders put there.

#include <plugin/api/archive_failure.h>

#include <app/Message.h>

#include <gtest/gtest.h>

#include <optional>

// Pins how a failure travels as two message fields, a text and a numeric cause, and how
// read_entry_failure joins them again. The first test fills the fields by hand to play different
// senders; the second lets write_failure fill them and expects the same cause and detail back. The
// text holds the cause's wording, followed by a colon and the detail if there is one, so reading
// strips the wording for a known cause and keeps the whole text for an unknown one.
TEST(ArchiveFailure, ReadsWhatEverySenderPuts) {
    struct Case {
        const char* name;
        // An empty optional leaves the field out of the message altogether.
        std::optional<std::string> text;
        std::optional<int32> cause;
        std::optional<TArchiveFailure> read; // none: no failure told
    };
    const Case cases[] = {
        {"cause and detail",
         "not enough space: needs 3.0 GiB",
         kCauseNoSpace,
         {{kCauseNoSpace, "needs 3.0 GiB"}}},
        {"a cause without detail", "the archive is gone", kCauseArchiveGone, {{kCauseArchiveGone, ""}}},
        {"an older sender: text only",
         "not enough space: x",
         std::nullopt,
         {{kCauseUnknown, "not enough space: x"}}},
        {"a newer sender's cause this build does not know",
         "words of later: d",
         999,
         {{kCauseUnknown, "words of later: d"}}},
        // Words that only begin like the wording are not its detail.
        {"a text that merely starts alike",
         "not enough spaces",
         kCauseNoSpace,
         {{kCauseNoSpace, "not enough spaces"}}},
        {"nothing told", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BMessage message(kMsgEntryFailed);
        if (c.text)
            message.AddString(kReasonField, c.text->c_str());
        if (c.cause)
            message.AddInt32(kCauseField, *c.cause);
        // No case expects these starting values, so a result that was not filled in shows up, and
        // a false return must leave them alone.
        TArchiveFailure read(kCauseDamaged, "untouched");
        ASSERT_EQ(read_entry_failure(message, &read), c.read.has_value());
        if (!c.read) {
            EXPECT_EQ(read.detail, "untouched");
            continue;
        }
        EXPECT_EQ(read.cause, c.read->cause);
        EXPECT_EQ(read.detail, c.read->detail);
    }
}

TEST(ArchiveFailure, TheTextIsTheWordingAndTheDetail) {
    for (const TArchiveFailure& failure :
         {TArchiveFailure(kCauseArchiveChanged, "/music/a.zip"), TArchiveFailure(kCauseNoMemory),
          TArchiveFailure(kCauseUnknown, "a translator's own words")}) {
        BMessage message(kMsgEntryFailed);
        write_failure(&message, kReasonField, kCauseField, failure);
        const char* text = nullptr;
        ASSERT_EQ(message.FindString(kReasonField, &text), B_OK);
        // What hosts that know no cause show.
        EXPECT_EQ(std::string(text), failure.Text());
        TArchiveFailure read;
        ASSERT_TRUE(read_entry_failure(message, &read));
        EXPECT_EQ(read.cause, failure.cause);
        EXPECT_EQ(read.detail, failure.detail);
    }
    // The loop only compares the functions with each other; these literals fix the actual words,
    // with and without a detail.
    EXPECT_EQ(TArchiveFailure(kCauseArchiveChanged, "/music/a.zip").Text(),
              "the archive changed since it was listed: /music/a.zip");
    EXPECT_EQ(TArchiveFailure(kCauseNoMemory).Text(), "out of memory");
}
