// The desktop player's password dialogs on the Qt desktop, driven as a user would: the field hides
// what is typed, OK (or Enter) gives it, Cancel gives none; a password given is tried again without
// a dialog until the add-on calls it wrong. The questions are asked on a thread of their own, as the
// host's looper asks them, and every wait is bounded.

#include <host/desktop/TDesktopPasswords.h>

#include <host/TPlayerTexts.h>

#include <interface/qt/desktop_leak_suppressions.h>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <future>

#ifdef KESTRUNE_TEST_QT
#include <tests/host/desktop/quit_desktop_at_end.h>
#include <tests/platform/interface/qt_desktop_test_support.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#endif

namespace {

#ifdef KESTRUNE_TEST_QT

struct TAnswer {
    bool given = false;
    std::vector<std::string> passwords;
};

class PasswordDialogTest : public QtDesktopTest {
protected:
    void TearDown() override {
        // A dialog a failed test left open must not hold the thread that asked.
        passwords.Abandon();
        for (std::future<TAnswer>& answer : answers)
            if (answer.valid())
                answer.wait();
        // A dialog closes on its own thread after its answer: the test ends once its window is gone.
        EXPECT_TRUE(DialogGone());
    }

    std::future<TAnswer>& Ask(const std::string& archive, int32 attempt, bool wrongBefore) {
        TPasswordAsk ask;
        ask.archive = archive;
        ask.attempt = attempt;
        ask.wrongBefore = wrongBefore;
        answers.push_back(std::async(std::launch::async, [this, ask] {
            TAnswer answer;
            answer.given = passwords.Answer(ask, &answer.passwords);
            return answer;
        }));
        return answers.back();
    }

    // The dialog's window, if one shows (with shownOnly false, also one hidden but not yet deleted).
    QWidget* OpenDialog(bool shownOnly = true) {
        QWidget* found = nullptr;
        OnGui([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if ((widget->isVisible() || !shownOnly) && widget->windowTitle().startsWith("Password for"))
                    found = widget;
            }
        });
        return found;
    }

    // The dialog's window, once it shows (null after five seconds).
    QWidget* Dialog() {
        for (int i = 0; i < 500; i++) {
            if (QWidget* found = OpenDialog())
                return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return nullptr;
    }

    // Whether the dialog's window went within five seconds (it closes on its own thread after
    // answering).
    bool DialogGone() {
        for (int i = 0; i < 500; i++) {
            if (OpenDialog(false) == nullptr)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static TAnswer Get(std::future<TAnswer>& answer) {
        EXPECT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready)
            << "the question was not answered";
        return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready ? answer.get()
                                                                                     : TAnswer();
    }

    TPlayerTexts texts;
    TDesktopPasswords passwords{texts};
    std::deque<std::future<TAnswer>> answers;
};

TEST_F(PasswordDialogTest, TheTypedPasswordIsGivenAndTriedAgainUntilCalledWrong) {
    std::future<TAnswer>& first = Ask("/music/Box Set.zip", 1, false);
    QWidget* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    QString title, prompt;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    OnGui([&] {
        title = dialog->windowTitle();
        for (QLabel* label : dialog->findChildren<QLabel*>())
            prompt += label->text() + "\n";
        auto* edit = dialog->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, "open sesame");
        echo = edit->echoMode();
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(title, "Password for Box Set.zip");
    EXPECT_TRUE(prompt.contains("“Box Set.zip” is encrypted")) << prompt.toStdString();
    EXPECT_EQ(echo, QLineEdit::Password);
    TAnswer answer = Get(first);
    EXPECT_TRUE(answer.given);
    EXPECT_EQ(answer.passwords, std::vector<std::string>{"open sesame"});
    ASSERT_TRUE(DialogGone());

    // Asked afresh about the same archive (the add-on started again), it answers without a dialog.
    answer = Get(Ask("/music/Box Set.zip", 1, false));
    EXPECT_TRUE(answer.given);
    EXPECT_EQ(answer.passwords, std::vector<std::string>{"open sesame"});

    // Called wrong, the user is asked again, and told why; Cancel then gives none.
    std::future<TAnswer>& again = Ask("/music/Box Set.zip", 2, true);
    dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    prompt.clear();
    OnGui([&] {
        for (QLabel* label : dialog->findChildren<QLabel*>())
            prompt += label->text() + "\n";
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == "Cancel")
                button->click();
        }
    });
    EXPECT_TRUE(prompt.contains("did not open “Box Set.zip”")) << prompt.toStdString();
    answer = Get(again);
    EXPECT_FALSE(answer.given);
    EXPECT_TRUE(answer.passwords.empty());
}

TEST_F(PasswordDialogTest, StoppingClosesTheDialogAndAnswersNone) {
    std::future<TAnswer>& asked = Ask("/music/locked.zip", 1, false);
    ASSERT_NE(Dialog(), nullptr);
    passwords.Abandon();
    TAnswer answer = Get(asked);
    EXPECT_FALSE(answer.given);
    // The dialog went with the question; later ones get none at once until playing starts again.
    EXPECT_TRUE(DialogGone());
    EXPECT_FALSE(Get(Ask("/music/locked.zip", 1, false)).given);
    passwords.Resume();
    std::future<TAnswer>& resumed = Ask("/music/locked.zip", 1, false);
    EXPECT_NE(Dialog(), nullptr);
    passwords.Abandon();
    EXPECT_FALSE(Get(resumed).given);
}

#else

TEST(PasswordDialog, Skipped) {
    GTEST_SKIP() << "this build has no Qt desktop module";
}

#endif

} // namespace
