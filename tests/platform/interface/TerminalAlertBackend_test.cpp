#include <interface/Alert.h>
#include <interface/AlertBackendScope.h>
#include <interface/TerminalAlertBackend.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

std::string read_all(int fd) {
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char buffer[512];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof(buffer))) > 0)
        text.append(buffer, size_t(n));
    return text;
}

// Cancel is the escape button, as in a typical "Cancel / Retry / Delete" question.
BAlert* make_question() {
    BAlert* alert =
        new BAlert("Warn", "Delete it?", "Cancel", "Retry", "Delete", B_WIDTH_AS_USUAL, B_WARNING_ALERT);
    alert->SetShortcut(0, B_ESCAPE);
    alert->SetShortcut(1, 'r');
    alert->SetShortcut(2, 'd');
    return alert;
}

TEST(TerminalAlertBackendTest, WithoutATerminalAnswersAtOnceAndPrintsToStandardError) {
    AlertBackendScope scope(nullptr); // the default backend, exactly as a program gets it
    FILE* captured = tmpfile();
    ASSERT_NE(captured, nullptr);
    int devNull = open("/dev/null", O_RDONLY);
    ASSERT_GE(devNull, 0);
    fflush(stderr);
    int savedIn = dup(STDIN_FILENO);
    int savedErr = dup(STDERR_FILENO);
    dup2(devNull, STDIN_FILENO);
    dup2(fileno(captured), STDERR_FILENO);

    BAlert* alert = make_question();
    alert->SetShortcut(0, 'c');
    alert->SetShortcut(1, B_ESCAPE);
    int32 answer = alert->Go();
    int32 answerWithoutEscape = (new BAlert("Plain", "text", "First", "Second"))->Go();

    dup2(savedIn, STDIN_FILENO);
    dup2(savedErr, STDERR_FILENO);
    close(savedIn);
    close(savedErr);
    close(devNull);
    std::string out = read_all(fileno(captured));
    fclose(captured);

    EXPECT_EQ(answer, 1);
    EXPECT_EQ(answerWithoutEscape, 0);
    EXPECT_NE(out.find("--- Warn (warning) ---\nDelete it?\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[1] Cancel <c>  [2] Retry <Esc>  [3] Delete <d>\n"), std::string::npos) << out;
    EXPECT_NE(out.find("(no terminal: answered [2] Retry)"), std::string::npos) << out;
    EXPECT_NE(out.find("--- Plain (info) ---\ntext\n"), std::string::npos) << out;
    EXPECT_NE(out.find("(no terminal: answered [1] First)"), std::string::npos) << out;
}

TEST(TerminalAlertBackendTest, ControlCharactersOfTheAlertNeverReachTheTerminalRaw) {
    int devNull = open("/dev/null", O_RDONLY);
    ASSERT_GE(devNull, 0);
    FILE* output = tmpfile();
    ASSERT_NE(output, nullptr);
    TerminalAlertBackend terminal(devNull, fileno(output));
    AlertBackendScope scope(&terminal);
    // A window-title sequence, an 8-bit CSI in UTF-8, a bell; full-width letters stay as they are.
    (new BAlert("a\x1b]0;owned\x07",
                "b\xC2\x9B"
                "31m\tc\r",
                "\xEF\xBC\xAF\xEF\xBC\xAB\x7f"))
        ->Go();
    std::string out = read_all(fileno(output));
    fclose(output);
    close(devNull);

    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    EXPECT_EQ(out.find('\x07'), std::string::npos) << out;
    EXPECT_EQ(out.find("\xC2\x9B"), std::string::npos) << out;
    EXPECT_NE(out.find("--- a^[]0;owned^G (info) ---\nb\\u009B31m\tc^M\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[1] \xEF\xBC\xAF\xEF\xBC\xAB^?"), std::string::npos) << out;
}

// A pseudo-terminal stands in for a user; every script ends in an end-of-file so that a wrong
// implementation returns instead of waiting.
TEST(TerminalAlertBackendTest, OnATerminalReadsTheChoice) {
    struct Case {
        const char* typed;
        int32 expected;
    };
    const Case cases[] = {
        {"2\n", 1},          // button number
        {"d\n", 2},          // shortcut key
        {"D\n", 2},          // shortcut key, either case
        {"\x1b\n", 0},       // the Escape key
        {"retry\n", 1},      // label
        {"\n", 2},           // Enter: the last button, the default one
        {"9\nnope\n3\n", 2}, // unknown answers ask again
        {"\x04", 0},         // end of input: the escape button
    };
    for (const Case& c : cases) {
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        std::string typed = std::string(c.typed) + "\n\x04";
        ASSERT_EQ(write(master, typed.data(), typed.size()), ssize_t(typed.size()));
        FILE* output = tmpfile();
        ASSERT_NE(output, nullptr);

        TerminalAlertBackend terminal(slave, fileno(output));
        AlertBackendScope scope(&terminal);
        EXPECT_EQ(make_question()->Go(), c.expected) << "typed: " << c.typed;
        EXPECT_NE(read_all(fileno(output)).find("Press a button"), std::string::npos);

        fclose(output);
        close(slave);
        close(master);
    }
}

} // namespace
