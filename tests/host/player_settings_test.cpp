// TPlayerSettings: what a player keeps between runs, in an INI file of its own.

#include <host/TPlayerSettings.h>

#include <tests/support/ScopedEnv.h>
#include <tests/support/ScopedTempFolder.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The tests use this state in two ways: as what a round trip must reproduce, and as the content of
// the target before a Load that has to end in defaults. In the second use, a field that Load
// leaves alone fails the comparison with TPlayerState().
TPlayerState full_state() {
    TPlayerState state;
    state.volume = 37;
    state.replayGain = "album";
    state.device = "hw:1,0";
    state.windowX = -20;
    state.windowY = 40;
    state.windowWidth = 900;
    state.windowHeight = 640;
    state.columnWidths = {40, 260, 150, 150, 70, 300};
    state.lastFolder = "/home/user/Music/Live; 2024 = best";
    // Paths the INI format cannot hold as they are: blanks at the ends, a line break, "%", ";"
    // and "[" at the start of a value, and names in other scripts.
    state.playlist = {"/music/album.zip",        " /music/leading blank",  "/music/trailing blank ",
                      "/music/line\nbreak.flac", "/music/100% pure.ogg",   "; not a comment",
                      "[not a section]",         "/musik/Größe/Über.flac", "/音楽/アルバム.7z"};
    state.playlistIndex = 3;
    // 81.25 has an exact binary form, so the comparison after the trip through text does not hang
    // on rounding.
    state.trackSeconds = 81.25;
    return state;
}

class PlayerSettingsTest : public TempFolderTest {};

TEST_F(PlayerSettingsTest, WhatIsSavedIsReadBack) {
    // Save has to create the kestrune folder itself, as nothing has made it before.
    TPlayerSettings settings(Path("kestrune/kestrune-player.ini"));
    std::string error;
    ASSERT_TRUE(settings.Save(full_state(), &error)) << error;
    // The folder is made private: the playlist says what the user listens to.
    EXPECT_EQ(fs::status(Path("kestrune")).permissions() & fs::perms::all, fs::perms::owner_all);

    // A second object reads the file, so values still held in memory by the first cannot pass for
    // saved ones.
    TPlayerSettings again(Path("kestrune/kestrune-player.ini"));
    TPlayerState read;
    std::string problem;
    ASSERT_TRUE(again.Load(&read, &problem)) << problem;
    EXPECT_EQ(read, full_state());
    EXPECT_EQ(problem, "");

    // And the defaults come back as defaults.
    ASSERT_TRUE(settings.Save(TPlayerState(), &error)) << error;
    // read still holds the full state here, so Load has to overwrite it, down to emptying the
    // playlist and the column widths.
    ASSERT_TRUE(again.Load(&read, &problem)) << problem;
    EXPECT_EQ(read, TPlayerState());
}

// A file that is not there counts as success: Load returns true, leaves the message empty and
// still resets the target, which starts out full.
TEST_F(PlayerSettingsTest, AMissingFileMeansTheDefaultsSilently) {
    TPlayerSettings settings(Path("none/kestrune-play.ini"));
    TPlayerState read = full_state();
    std::string problem;
    EXPECT_TRUE(settings.Load(&read, &problem));
    EXPECT_EQ(read, TPlayerState());
    EXPECT_EQ(problem, "");
}

TEST_F(PlayerSettingsTest, TheFileLivesInTheUsersSettingsFolder) {
    {
        // The inner block ends this setting before the fallback is tried. Without XDG_CONFIG_HOME
        // the path is built from .config under HOME.
        ScopedEnv config("XDG_CONFIG_HOME", root + "/config");
        EXPECT_EQ(TPlayerSettings::DefaultPath("kestrune-player"),
                  root + "/config/kestrune/kestrune-player.ini");
    }
    ScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", root);
    EXPECT_EQ(TPlayerSettings::DefaultPath("kestrune-play"), root + "/.config/kestrune/kestrune-play.ini");
}

TEST_F(PlayerSettingsTest, ADamagedFileGivesOneMessageAndTheDefaults) {
    // This text is valid by itself and is loaded at the end of the test. The case that appends
    // "Current = third" to it therefore fails because of that one line.
    const std::string good = "[ Playback ]\nVolume = 40\n[ Playlist ]\nCount = 1\n1 = /a.flac\n";
    struct Case {
        const char* what;
        std::string text;
        const char* named; // what the message names
    };
    // The first case gives its length, as a plain C string would end at the first zero byte: 13
    // and 12 characters of text, then three zero bytes, make 28. In the playlist case Count
    // promises three entries and only 1 is there, so the message must name 2, the first one
    // missing. In the last case G is no hexadecimal digit.
    const Case cases[] = {
        {"binary data", std::string("[ Playback ]\nVolume = 40\n\0\0\0\0", 28), "binary data"},
        {"no known section", "volume=40\nsome text\n", "no settings"},
        {"a volume above 100", "[ Playback ]\nVolume = 140\n", "Volume"},
        {"a volume that is no number", "[ Playback ]\nVolume = loud\n", "Volume"},
        {"a ReplayGain mode it does not know", "[ Playback ]\nReplayGain = loudest\n", "ReplayGain"},
        {"a column width that is no number", "[ Window ]\nColumns = 40,wide,60\n", "Columns"},
        {"a playlist shorter than its count", "[ Playlist ]\nCount = 3\n1 = /a.flac\n", "2"},
        {"a current track that is no number", good + "Current = third\n", "Current"},
        {"a broken escape", "[ Files ]\nLastFolder = /music/%G1\n", "LastFolder"},
    };
    for (const Case& c : cases) {
        MakeFile("settings.ini", c.text);
        TPlayerSettings settings(Path("settings.ini"));
        TPlayerState read = full_state();
        std::string problem;
        EXPECT_FALSE(settings.Load(&read, &problem)) << c.what;
        // A damaged file is refused as a whole. "Volume = 40" is valid in the text before "Current
        // = third", yet the volume must come back as the default and not as 40.
        EXPECT_EQ(read, TPlayerState()) << c.what;
        EXPECT_NE(problem.find(Path("settings.ini")), std::string::npos) << c.what << ": " << problem;
        EXPECT_NE(problem.find(c.named), std::string::npos) << c.what << ": " << problem;
    }
    // The same keys with good values are read.
    MakeFile("settings.ini", good);
    TPlayerSettings settings(Path("settings.ini"));
    TPlayerState read;
    std::string problem;
    ASSERT_TRUE(settings.Load(&read, &problem)) << problem;
    EXPECT_EQ(read.volume, 40);
    EXPECT_EQ(read.playlist, std::vector<std::string>{"/a.flac"});
}

TEST_F(PlayerSettingsTest, AFileThatCannotBeReadIsReported) {
    // A folder and a FIFO where the file should be: neither may block or be taken for settings.
    MakeFolder("folder.ini");
    // Nobody opens this FIFO for writing, so an ordinary blocking open for reading would hang the
    // test.
    ASSERT_EQ(mkfifo(Path("fifo.ini").c_str(), 0600), 0);
    for (const char* name : {"folder.ini", "fifo.ini"}) {
        TPlayerSettings settings(Path(name));
        TPlayerState read = full_state();
        std::string problem;
        EXPECT_FALSE(settings.Load(&read, &problem)) << name;
        EXPECT_EQ(read, TPlayerState()) << name;
        EXPECT_NE(problem.find(Path(name)), std::string::npos) << problem;
    }
}

TEST_F(PlayerSettingsTest, SavingReplacesTheFileWhole) {
    TPlayerSettings settings(Path("settings.ini"));
    std::string error;
    ASSERT_TRUE(settings.Save(full_state(), &error)) << error;
    // A reader that has the old file open keeps reading the old file: the new one was written
    // beside it and renamed over it, never written into it.
    const int old = open(Path("settings.ini").c_str(), O_RDONLY);
    ASSERT_GE(old, 0);
    struct stat before;
    ASSERT_EQ(fstat(old, &before), 0);
    ASSERT_TRUE(settings.Save(TPlayerState(), &error)) << error;
    struct stat after;
    ASSERT_EQ(stat(Path("settings.ini").c_str(), &after), 0);
    // The old file is still open through its descriptor, so its inode number cannot be given to a
    // new file. Different numbers therefore prove that the name leads to another file.
    EXPECT_NE(before.st_ino, after.st_ino);
    char first[64] = {};
    // Had Save truncated the old file in place, this read would return 0.
    ASSERT_GT(pread(old, first, sizeof(first) - 1, 0), 0);
    close(old);
    // Nothing is left beside it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root))
        names.push_back(entry.path().filename().string());
    // Comparing the whole listing also catches a temporary file left behind under whatever name.
    // With one entry expected, the unspecified order of directory_iterator does not matter.
    EXPECT_EQ(names, std::vector<std::string>{"settings.ini"});
}

// The steps follow a real run: the load fails, a setting changes, the state is saved. The
// unreadable text must survive unchanged under the file's name with ".damaged" added, while the
// new file takes the old name.
TEST_F(PlayerSettingsTest, ADamagedFileIsKeptAsideWhenReplaced) {
    MakeFile("settings.ini", "[ Playback ]\nVolume = loud\n");
    TPlayerSettings settings(Path("settings.ini"));
    TPlayerState read;
    std::string problem, error;
    EXPECT_FALSE(settings.Load(&read, &problem));
    // The failed Load has left the defaults in read, so the volume is the one value that differs
    // from them.
    read.volume = 60;
    ASSERT_TRUE(settings.Save(read, &error)) << error;
    EXPECT_EQ(folder.read("settings.ini.damaged"), "[ Playback ]\nVolume = loud\n");
    ASSERT_TRUE(settings.Load(&read, &problem)) << problem;
    EXPECT_EQ(read.volume, 60);
}

TEST_F(PlayerSettingsTest, AFolderThatCannotBeMadeIsReported) {
    // A regular file stands where a folder is needed, so creating the path fails for every user,
    // root included. Missing write permission would not stop root.
    MakeFile("plain-file", "x");
    TPlayerSettings settings(Path("plain-file/kestrune/settings.ini"));
    std::string error;
    EXPECT_FALSE(settings.Save(full_state(), &error));
    // The message has to name the settings file that was asked for, not just the parent that could
    // not be made.
    EXPECT_NE(error.find(Path("plain-file/kestrune/settings.ini")), std::string::npos) << error;
}

} // namespace
