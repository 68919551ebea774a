// What a user sees of the charset decision: kestrune-play --list -v says which charset each
// archive's names were read in and how sure that is, and --names overrides an unsure one.

#include <tests/host/host_test_support.h>
#include <tests/support/ScopedTempFolder.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Makes fixture `label` of name_albums.py in folder; its archive's path.
std::string make_fixture(const ScopedTempFolder& folder, const std::string& label) {
    const TRunResult made =
        run_program({"/usr/bin/env", "python3", NAME_ALBUMS, "make", folder.path(), label});
    EXPECT_EQ(0, made.status) << made.err;
    return made.out.substr(0, made.out.find('\n'));
}

TEST(NamesListing, VerboseListingTellsTheVerdictAndNamesOverridesIt) {
    ScopedTempFolder folder;
    const std::vector<std::string> env = {"TMPDIR=" + folder.path(), "LC_ALL=C.UTF-8"};
    const std::string album = make_fixture(folder, "ru_cp866_zip");
    const TRunResult listed = run_program({KESTRUNE_PLAY_PATH, "--list", "-v", album}, env);
    EXPECT_EQ(0, listed.status) << listed.err;
    EXPECT_NE(std::string::npos, listed.err.find(": 7 entries, names read as CP866, sure, listed by "))
        << listed.err;
    EXPECT_NE(std::string::npos, listed.out.find("Кино - Группа крови/03 Война.mp3\n")) << listed.out;
    // Without -v the count line stays as it was.
    const TRunResult plain = run_program({KESTRUNE_PLAY_PATH, "--list", album}, env);
    EXPECT_EQ(std::string::npos, plain.err.find("names read as")) << plain.err;

    // "Aşk" in CP857 reads as well in CP852: the listing owns up to it, and --names reads it right.
    const std::string one = make_fixture(folder, "tr_cp857_zip_one");
    const TRunResult guessed = run_program({KESTRUNE_PLAY_PATH, "--list", "-v", one}, env);
    EXPECT_NE(std::string::npos, guessed.err.find(", unsure (")) << guessed.err;
    const TRunResult told = run_program({KESTRUNE_PLAY_PATH, "--list", "-v", "--names", "CP857", one}, env);
    EXPECT_EQ("Aşk.mp3\n", told.out);
    EXPECT_NE(std::string::npos, told.err.find("names read as CP857, as the user asked")) << told.err;
}

} // namespace
