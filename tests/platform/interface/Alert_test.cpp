/*
 * Runs BAlert without a desktop by letting a ScriptedAlertBackend answer. Go turns the alert's
 * settings into an AlertRequest, the backend records it and returns the next queued answer, or a
 * default button when the queue is empty. Answers therefore have to be pushed before Go. By the Be
 * API's rule an alert must not be touched after Go, so the tests look at the recorded request
 * instead.
 */
#include <interface/Alert.h>
#include <interface/AlertBackendScope.h>
#include <interface/ScriptedAlertBackend.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class AlertTest : public ::testing::Test {
protected:
    ScriptedAlertBackend backend;
    // Comes after backend so that it is destroyed first, while the backend it installed still
    // exists.
    AlertBackendScope scope{&backend};
};

TEST_F(AlertTest, GoHandsEverySettingToTheBackendAndReturnsItsAnswer) {
    backend.PushAnswer(2);
    BAlert* alert =
        new BAlert("T", "body", "A", "B", "C", B_WIDTH_FROM_LABEL, B_OFFSET_SPACING, B_STOP_ALERT);
    alert->SetShortcut(0, 'a');
    alert->SetShortcut(2, B_ESCAPE);
    alert->SetShortcut(3, 'x'); // no such button: ignored
    EXPECT_EQ(alert->Go(), 2);

    ASSERT_EQ(backend.CountAlerts(), 1u);
    AlertRequest shown = backend.LastAlert();
    EXPECT_EQ(shown.title, "T");
    EXPECT_EQ(shown.text, "body");
    EXPECT_EQ(shown.labels, (std::vector<std::string>{"A", "B", "C"}));
    // One entry for each button, with 0 where no shortcut was set; the shortcut for index 3 adds
    // no fourth entry.
    EXPECT_EQ(shown.shortcuts, (std::vector<char>{'a', 0, B_ESCAPE}));
    EXPECT_EQ(shown.type, B_STOP_ALERT);
    EXPECT_EQ(shown.width, B_WIDTH_FROM_LABEL);
    EXPECT_EQ(shown.spacing, B_OFFSET_SPACING);
}

TEST_F(AlertTest, ShortConstructorUsesEvenSpacingAndAMissingLabelEndsTheRow) {
    // The null second label ends the row, so the third label is dropped although it is not null.
    BAlert* alert = new BAlert("T", "x", "A", nullptr, "ignored");
    EXPECT_EQ(alert->CountButtons(), 1);
    EXPECT_EQ(alert->ButtonLabel(1), nullptr);
    alert->Go();
    AlertRequest shown = backend.LastAlert();
    EXPECT_EQ(shown.labels, std::vector<std::string>{"A"});
    EXPECT_EQ(shown.spacing, B_EVEN_SPACING);
    EXPECT_EQ(shown.width, B_WIDTH_AS_USUAL);
    EXPECT_EQ(shown.type, B_INFO_ALERT);
}

TEST_F(AlertTest, WithoutAQueuedAnswerTheEscapeButtonOrButtonZeroIsPressed) {
    struct Case {
        int32 escapeIndex;
        int32 expected;
    };
    // An index of -1 leaves all buttons without Escape and expects button 0; with Escape on button
    // 2, Go returns 2.
    for (Case c : {Case{-1, 0}, Case{0, 0}, Case{1, 1}, Case{2, 2}}) {
        BAlert* alert = new BAlert("T", "x", "A", "B", "C");
        if (c.escapeIndex >= 0)
            alert->SetShortcut(c.escapeIndex, B_ESCAPE);
        EXPECT_EQ(alert->Go(), c.expected) << "escape " << c.escapeIndex;
    }
}

TEST_F(AlertTest, AnswersAreUsedInQueueOrder) {
    backend.PushAnswer(1);
    backend.PushAnswer(0);
    EXPECT_EQ((new BAlert("1", "", "A", "B"))->Go(), 1);
    EXPECT_EQ((new BAlert("2", "", "A", "B"))->Go(), 0);
    EXPECT_EQ(backend.Alerts()[1].title, "2");
}

TEST_F(AlertTest, ScopeRestoresThePreviousBackend) {
    // Lives outside the block so that its records can still be read once the scope has ended.
    ScriptedAlertBackend inner;
    {
        AlertBackendScope innerScope(&inner);
        EXPECT_EQ(alert_backend(), &inner);
        (new BAlert("inner", "", "A"))->Go();
    }
    EXPECT_EQ(alert_backend(), &backend);
    (new BAlert("outer", "", "A"))->Go();
    EXPECT_EQ(inner.CountAlerts(), 1u);
    EXPECT_EQ(backend.CountAlerts(), 1u);
}

TEST_F(AlertTest, AlertsFromSeveralThreadsAreAllRecorded) {
    std::vector<std::thread> threads;
    // Four threads with 50 alerts each give the 200 expected below; a lost update in the backend
    // would make the count smaller.
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([] {
            for (int i = 0; i < 50; i++)
                (new BAlert("T", "x", "A"))->Go();
        });
    }
    // Joining first makes the count final, and destroying a thread that was not joined would end
    // the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(backend.CountAlerts(), 200u);
}

} // namespace
