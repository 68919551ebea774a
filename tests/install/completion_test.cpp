// kestrune-play's bash completion and manual page, as the build lays them out: both must know every
// option that the program's --help names, and the completion must offer what each option takes.

#include <tests/support/run_program.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Defined before kCompletion, which is built from it: constants in one source file are initialised
// in order of definition.
const fs::path kShare = fs::path(KESTRUNE_BUILD_DIR) / "share";
const fs::path kCompletion = kShare / "bash-completion/completions/kestrune-play";
// The system's own completion library, sourced ahead of the script under test. Tests that run the
// completion skip when it cannot be read.
constexpr const char* kBashCompletion = "/usr/share/bash-completion/bash_completion";

// A file that cannot be opened gives an empty string rather than an error, so the searches made in
// it afterwards fail.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The long options that program's --help names.
std::set<std::string> help_options(const char* program) {
    auto [status, help] = run({program, "--help"});
    EXPECT_EQ(status, 0);
    std::set<std::string> options;
    // Group 2 is the option alone. The group before it demands a line start, blank or comma, so
    // dashes inside another word do not count, and the name ends at the first character that is
    // not a lower-case letter or dash, such as "=".
    const std::regex option("(^|[ ,])(--[a-z][a-z-]*)");
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        // Only the option column: a line that starts with two spaces and a dash.
        if (line.rfind("  -", 0) != 0)
            continue;
        // The column ends at the first double space after the indent; searching from 2 steps over
        // the indent itself. This keeps options that are merely mentioned in a description out of
        // the set.
        const std::string column = line.substr(0, line.find("  ", 2));
        for (std::sregex_iterator it(column.begin(), column.end(), option), end; it != end; ++it)
            options.insert((*it)[2]);
    }
    return options;
}

// What the completion offers for the words typed so far; the last word is the one being completed.
std::set<std::string> complete(const std::string& line) {
    // Sets the variables bash fills in when Tab is pressed, calls the completion function directly
    // and prints its replies one per line. read drops a trailing blank, so an empty word is added
    // by hand: "kestrune-play --loop " becomes three words with COMP_CWORD 2, which asks for the
    // value of --loop. The line sits in single quotes and is split at blanks, so it must not
    // contain a single quote, nor a path with blanks.
    const std::string script =
        "source " + std::string(kBashCompletion) + "; source '" + kCompletion.string() + "'; COMP_LINE='" +
        line + "'; COMP_POINT=${#COMP_LINE}; " + "read -ra COMP_WORDS <<< \"$COMP_LINE\"; " +
        "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=(''); " +
        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _kestrune_play; " + "printf '%s\\n' \"${COMPREPLY[@]}\"";
    auto [status, out] = run({"/bin/bash", "-c", script});
    EXPECT_EQ(status, 0) << line;
    std::set<std::string> offered;
    // printf prints one empty line even when COMPREPLY is empty; skipping empty words turns that
    // into an empty set, as the "--volume " case expects.
    std::istringstream words(out);
    for (std::string word; std::getline(words, word);)
        if (!word.empty())
            offered.insert(word);
    return offered;
}

// The manual page of program, with roff's dashes ("\-") as the dashes they print.
std::string manual_page(const char* program) {
    // Read from the source tree, unlike the completions, which come from the build tree.
    const std::string page =
        read_file(fs::path(KESTRUNE_SOURCE_DIR) / "data/man" / (std::string(program) + ".1"));
    return std::regex_replace(page, std::regex(R"(\\-)"), "-");
}

TEST(ShellData, CompletionAndManualPagesKnowEveryOption) {
    const std::set<std::string> options = help_options(KESTRUNE_PLAY_PATH);
    // Guards against a loop over nothing: if the layout of --help changed so that no option was
    // recognised, the checks below would all pass.
    ASSERT_GT(options.size(), 10u);
    const std::string completion = read_file(kCompletion);
    const std::string page = manual_page("kestrune-play");
    for (const std::string& option : options) {
        // The option must stand as a whole word between blanks, quotes or line ends, so
        // "--replaygain" would not count for an option called "--replay". Names hold only letters
        // and dashes, so they need no escaping in the pattern.
        EXPECT_TRUE(std::regex_search(completion, std::regex("(^|[ '])" + option + "([ '\n]|$)")))
            << option << " is not offered by the completion";
        EXPECT_NE(page.find(option), std::string::npos) << option << " is not in the manual page";
    }
    const std::set<std::string> desktop = help_options(KESTRUNE_PLAYER_PATH);
    ASSERT_GT(desktop.size(), 5u);
    const std::string desktopPage = manual_page("kestrune-player");
    const std::string desktopCompletion = read_file(kShare / "bash-completion/completions/kestrune-player");
    for (const std::string& option : desktop) {
        EXPECT_NE(desktopPage.find(option), std::string::npos)
            << option << " is not in kestrune-player's page";
        EXPECT_TRUE(std::regex_search(desktopCompletion, std::regex("(^|[ '])" + option + "([ '\n]|$)")))
            << option << " is not offered by kestrune-player's completion";
    }
}

TEST(ShellData, CompletionOffersWhatEachOptionTakes) {
    if (access(kBashCompletion, R_OK) != 0)
        GTEST_SKIP() << "bash-completion is not installed";
    struct Case {
        const char* line;
        std::set<std::string> offered;
    };
    // A trailing blank asks for the option's value, no blank for the rest of the word being typed.
    // The sets are compared whole, so an extra offer fails too. After "--replaygain=" only the
    // value is offered, without the option in front.
    const Case cases[] = {
        {"kestrune-play --replay", {"--replaygain"}},
        {"kestrune-play --replaygain ", {"track", "album", "off"}},
        {"kestrune-play --replaygain=a", {"album"}},
        {"kestrune-play --loop ", {"playlist", "track"}},
        {"kestrune-play --bits 3", {"32f"}},
        {"kestrune-play --vo", {"--volume"}},
        {"kestrune-play --volume ", {}},
        {"kestrune-play --ver", {"--verbose", "--version"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(complete(c.line), c.offered) << c.line;
}

TEST(ShellData, CompletionOffersFilesAndFoldersWhereTheyGo) {
    if (access(kBashCompletion, R_OK) != 0)
        GTEST_SKIP() << "bash-completion is not installed";
    const fs::path folder = fs::path(testing::TempDir()) / "completion-files";
    // Clears what an interrupted earlier run may have left, since a stray name starting with "al"
    // would be offered as well.
    fs::remove_all(folder);
    fs::create_directories(folder / "albums");
    // The temporary stream is closed at the end of this statement, so the file is on disk before
    // bash looks for it.
    std::ofstream(folder / "album.zip") << "x";
    // Both names start with "al", so only their kind, file or folder, can decide which of them is
    // offered.
    const std::string prefix = folder.string() + "/al";
    EXPECT_EQ(complete("kestrune-play " + prefix),
              (std::set<std::string>{folder.string() + "/album.zip", folder.string() + "/albums"}));
    // --out wants a folder: the zip is not offered.
    EXPECT_EQ(complete("kestrune-play --out " + prefix), std::set<std::string>{folder.string() + "/albums"});
    fs::remove_all(folder);
}

} // namespace
