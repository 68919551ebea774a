// kestrune-play and its settings file: read when it plays on the audio device, left out by the
// scripted runs (--null, --out, --list), a damaged file told once.

#include <tests/host/host_test_support.h>
#include <tests/support/ScopedTempFolder.h>
#include <tools/album_writer.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(PlaySettings, OnlyARunOnTheDeviceReadsTheSettings) {
    ScopedTempFolder dir;
    std::string error;
    TToneSpec tone;
    tone.seconds = 0.2;
    ASSERT_TRUE(write_tone(dir / "tone.wav", tone, error)) << error;
    std::filesystem::create_directories(dir / "config/kestrune");
    const std::string damaged = "[ Playback ]\nVolume = loud\n";
    dir.write("config/kestrune/kestrune-play.ini", damaged);
    const std::vector<std::string> env = {"TMPDIR=" + dir.path(), "XDG_CONFIG_HOME=" + dir / "config"};
    const std::string told = "kestrune-play: the settings file " + dir / "config/kestrune/kestrune-play.ini" +
                             " is damaged (bad value for Volume: \"loud\"); the defaults are used\n";

    // A device that does not open still reads the settings first; the run then fails on the device.
    const TRunResult device =
        run_program({KESTRUNE_PLAY_PATH, "--device", "no-such-device", dir / "tone.wav"}, env);
    EXPECT_EQ(device.err.find(told), 0u) << device.err;
    EXPECT_EQ(device.err.find(told, 1), std::string::npos) << "told once:\n" << device.err;

    for (const char* scripted : {"--null", "--list"}) {
        const TRunResult run = run_program({KESTRUNE_PLAY_PATH, scripted, dir / "tone.wav"}, env);
        EXPECT_EQ(run.err.find("settings"), std::string::npos) << scripted << "\n" << run.err;
    }
    // Nothing was changed by the keys, so nothing was written.
    EXPECT_EQ(dir.read("config/kestrune/kestrune-play.ini"), damaged);
}

} // namespace
