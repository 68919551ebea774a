// kestrune-player end to end on a virtual X display with what albums come as: an encrypted zip made
// with Info-ZIP, whose password is typed into the player's dialog (or refused with Cancel), and
// covers beside the tracks or inside them, shown beside the playlist.

#include <tests/host/desktop/desktop_session.h>
#include <tests/support/solid_picture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#ifdef KESTRUNE_TEST_QT
#include <QColor>
#include <QImage>
#endif

namespace {

#ifdef KESTRUNE_TEST_QT

// The number of times `text` holds `part`.
size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        count++;
    return count;
}

class DesktopDialogs : public DesktopSession {
protected:
    void SetUp() override {
        DesktopSession::SetUp();
        if (IsSkipped())
            return;
        for (const char* name : {"01 Dawn.wav", "02 Dusk.wav"})
            ASSERT_EQ(run_program({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", Path(name),
                                   "synth", "0.3", "sine", "440"})
                          .status,
                      0);
        if (!write_solid_picture(Path("cover.jpg"), 120, 60, 200, 30, 30) ||
            !write_solid_picture(Path("front.png"), 64, 64, 30, 30, 200))
            GTEST_SKIP() << "Python's Pillow is not installed (scripts/install-deps installs python3-pil)";
    }

    std::string Path(const std::string& name) const { return folder.path() + "/" + name; }

    // Info-ZIP's zip of `files` (from the fixture folder, without their folders) as `archive`.
    void Zip(const std::string& archive, const std::vector<std::string>& files,
             const std::string& password = "") {
        std::vector<std::string> command = {"/usr/bin/zip", "-q", "-j"};
        if (!password.empty())
            command.insert(command.end(), {"-P", password});
        command.push_back(Path(archive));
        for (const std::string& file : files)
            command.push_back(Path(file));
        TRunResult zipped = run_program(command);
        ASSERT_EQ(zipped.status, 0) << zipped.err;
    }

    TRunResult RunSession(const std::string& file, const std::vector<std::string>& mode) {
        std::vector<std::string> arguments = {DIALOG_SESSION_SCRIPT, KESTRUNE_PLAYER_PATH, Path(file), shot};
        arguments.insert(arguments.end(), mode.begin(), mode.end());
        return RunOnDisplay(arguments);
    }

    const std::string shot = folder.path() + "/player.png";
};

TEST_F(DesktopDialogs, AnEncryptedZipPlaysOnceItsPasswordIsTyped) {
    Zip("locked.zip", {"01 Dawn.wav", "02 Dusk.wav"}, "open sesame");
    // A wrong password first: the dialog asks again, and the right one opens every entry.
    TRunResult session = RunSession("locked.zip", {"answer", "wrong guess", "open sesame"});
    ASSERT_EQ(session.status, 143) << session.err << session.out;
    EXPECT_EQ(count_of(session.out, "dialog: Password for locked.zip\n"), 2u) << session.out;
    EXPECT_TRUE(std::regex_search(session.out, std::regex("(^|\n)01/02  01 Dawn\\.wav  decoded 0:00")))
        << session.out;
    EXPECT_TRUE(std::regex_search(session.out, std::regex("(^|\n)02/02  02 Dusk\\.wav  decoded 0:00")))
        << session.out;
    // The second entry took the password that worked: no dialog is left or came again.
    EXPECT_EQ(session.out.find("\"Password for"), std::string::npos) << session.out;
    // A password is never written down.
    EXPECT_EQ(session.err.find("sesame"), std::string::npos) << session.err;
    EXPECT_EQ(session.out.find("sesame"), std::string::npos) << session.out;
    EXPECT_EQ(folder.read("tmp/config/kestrune/kestrune-player.ini").find("sesame"), std::string::npos);
}

TEST_F(DesktopDialogs, CancelGivesUpOnTheArchiveOnce) {
    Zip("locked.zip", {"01 Dawn.wav", "02 Dusk.wav"}, "open sesame");
    // The Cancel button's middle, from the dialog's corner.
    TRunResult session = RunSession("locked.zip", {"cancel", "272", "95"});
    ASSERT_EQ(session.status, 143) << session.err << session.out;
    EXPECT_EQ(count_of(session.out, "dialog: Password for locked.zip\n"), 1u) << session.out;
    EXPECT_EQ(session.out.find("\"Password for"), std::string::npos) << "asked again:\n" << session.out;
    // Both entries fail with the cause, told once for the two.
    EXPECT_TRUE(std::regex_search(
        session.err,
        std::regex("01/02  01 Dawn\\.wav: failed, cannot extract: encrypted, a password is needed")))
        << session.err;
    EXPECT_NE(session.err.find("1 more track failed the same way (encrypted, a password is needed)"),
              std::string::npos)
        << session.err;
    EXPECT_EQ(session.out.find("decoded"), std::string::npos) << session.out;
}

// The box in the screenshot holding every pixel near `colour` (empty when none is).
QRect colour_box(const QImage& image, QColor colour) {
    QRect box;
    for (int y = 0; y < image.height(); y++) {
        for (int x = 0; x < image.width(); x++) {
            const QColor got = image.pixelColor(x, y);
            if (std::abs(got.red() - colour.red()) < 12 && std::abs(got.green() - colour.green()) < 12 &&
                std::abs(got.blue() - colour.blue()) < 12)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

struct CoverCase {
    const char* name;
    // What goes into the zip; the flac gets front.png embedded first.
    std::vector<std::string> files;
    QColor colour;
    // The picture's width by its height.
    double aspect;
};

TEST_F(DesktopDialogs, TheCoverOfTheTrackPlayingIsShown) {
    ASSERT_EQ(
        run_program({"/usr/bin/flac", "-s", "-f", "-o", Path("03 Noon.flac"), Path("01 Dawn.wav")}).status,
        0);
    ASSERT_EQ(run_program({"/usr/bin/metaflac", "--import-picture-from=3||||" + Path("front.png"),
                           Path("03 Noon.flac")})
                  .status,
              0);
    const CoverCase cases[] = {
        {"beside.zip", {"01 Dawn.wav", "cover.jpg"}, QColor(200, 30, 30), 2.0},
        {"embedded.zip", {"03 Noon.flac"}, QColor(30, 30, 200), 1.0},
    };
    for (const CoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        Zip(c.name, c.files);
        TRunResult session = RunSession(c.name, {"look"});
        ASSERT_EQ(session.status, 143) << session.err << session.out;
        std::smatch window;
        ASSERT_TRUE(
            std::regex_search(session.out, window,
                              std::regex("\"Kestrune Player — [^\"]*\".*  (\\d+)x(\\d+)\\+(\\d+)\\+(\\d+)")))
            << session.out;
        const QRect frame(std::stoi(window[3]), std::stoi(window[4]), std::stoi(window[1]),
                          std::stoi(window[2]));
        QImage image(QString::fromStdString(shot));
        ASSERT_FALSE(image.isNull()) << "no screenshot";
        // The picture, scaled up (from 120 or 64 pixels wide) with its proportions kept, inside the window
        // and right of the playlist.
        const QRect box = colour_box(image, c.colour);
        ASSERT_FALSE(box.isEmpty()) << "no cover shown";
        EXPECT_TRUE(frame.contains(box));
        EXPECT_GT(box.left(), frame.left() + frame.width() / 2);
        EXPECT_GE(box.width(), 120);
        EXPECT_NEAR(double(box.width()) / box.height(), c.aspect, 0.05);
    }
}

#else

TEST(DesktopDialogs, Skipped) {
    GTEST_SKIP() << "this build has no Qt desktop module (Qt 6 Widgets not found, or KESTRUNE_QT=OFF)";
}

#endif

} // namespace
