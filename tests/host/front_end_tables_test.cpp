// The front ends' tables: the keys, the options and the sinks each drive both what the program does
// and what its --help says, so the two cannot drift apart.

#include <host/TTerminalKeys.h>
#include <host/play_options.h>
#include <host/sink_registry.h>
#include <tests/support/ScopedTempFolder.h>

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Checks the terminal key parser and its help text, the play options against their own usage text,
// and the choice of a default sink. The options test takes its cases from play_usage() itself, so
// an option added to the help is tried on the parser without a change here. The sink test builds
// small tables of its own with fixed probe answers, then asks the real table once.
TEST(FrontEndTables, KeysParseWholeSequencesAndWaitForCutOnes) {
    struct Case {
        std::string bytes;
        TPlayerCommand command;
        // Bytes the caller may drop. With kNone, 0 means wait for more input, while any other
        // count means unknown input to discard: "\x1bx" uses 1, which leaves the x to be parsed
        // next.
        size_t used;
    };
    const Case cases[] = {
        {" x", TPlayerCommand::kPause, 1},
        {"q", TPlayerCommand::kQuit, 1},
        {"\x1b[A", TPlayerCommand::kForward60, 3},
        {"\x1bOD", TPlayerCommand::kBack10, 3},
        {"\x1b[Cn", TPlayerCommand::kForward10, 3},
        // An arrow cut short waits for the rest; an unknown sequence goes as a whole.
        {"\x1b", TPlayerCommand::kNone, 0},
        {"\x1b[", TPlayerCommand::kNone, 0},
        {"\x1b[Z", TPlayerCommand::kNone, 3},
        {"\x1bx", TPlayerCommand::kNone, 1},
        {"z", TPlayerCommand::kNone, 1},
        {"", TPlayerCommand::kNone, 0},
    };
    for (const Case& c : cases) {
        // A count no case expects, so a Parse that leaves used unset fails, even where 0 is the
        // right answer.
        size_t used = 99;
        EXPECT_EQ(TTerminalKeys::Parse(c.bytes, used), c.command) << c.bytes;
        EXPECT_EQ(used, c.used) << c.bytes;
    }
    // Keys with one meaning share a line, named in table order.
    const std::string help = TTerminalKeys::Help();
    // Each text runs from newline to newline and so matches a whole line, padding included; a
    // change of column width fails here.
    EXPECT_NE(help.find("\n  space, p           pause and resume\n"), std::string::npos) << help;
    EXPECT_NE(help.find("\n  left, right        seek 10 seconds back, forward\n"), std::string::npos) << help;
    EXPECT_NE(help.find("\n  q                  quit\n"), std::string::npos) << help;
}

// Every option --help shows is one the parser takes, with a value where --help names one.
TEST(FrontEndTables, EveryOptionInTheHelpIsParsed) {
    ScopedTempFolder dir;
    // What to pass for each placeholder in the help. A new placeholder needs an entry here, or its
    // option reaches the parser without a value.
    const std::map<std::string, std::string> values = {
        {"B", "16"},       {"CHARSET", "UTF-8"}, {"N", "5"},          {"WHAT", "track"},
        {"MODE", "album"}, {"DIR", dir.path()},  {"NAME", "default"}, {"FILE", dir / "passwords"}};
    std::istringstream usage(play_usage());
    int seen = 0;
    bool inOptions = false;
    for (std::string line; std::getline(usage, line);) {
        if (line == "Options:") {
            inOptions = true;
            continue;
        }
        // An option's line starts with two spaces and a dash. Other lines are passed over, and an
        // empty one ends the section.
        if (!inOptions || line.rfind("  -", 0) != 0) {
            inOptions = inOptions && !line.empty();
            continue;
        }
        std::istringstream words(line);
        std::vector<std::string> names;
        std::string word, value;
        // Collects the spellings at the head of the line and stops at the first word without a
        // dash, which stays in word: a placeholder, or the start of the description, which is not
        // in values and so gives no value.
        while (words >> word && word[0] == '-') {
            if (word.back() == ',') {
                word.pop_back();
            }
            names.push_back(word);
        }
        if (values.count(word) != 0) {
            value = values.at(word);
        }
        for (const std::string& name : names) {
            std::vector<std::string> args = {name};
            if (!value.empty()) {
                args.push_back(value);
            }
            if (name == "--bits") {
                args.insert(args.end(), {"--out", dir.path()});
            }
            if (name != "--about") {
                args.push_back("a.wav");
            }
            // Each spelling is parsed alone, so options that exclude one another never meet.
            TPlayOptions options;
            std::string error;
            EXPECT_TRUE(parse_play_options(args, options, error)) << name << ": " << error;
            seen++;
        }
    }
    // Without this the test would pass with nothing checked if the layout of the help changed and
    // the loop found no options.
    EXPECT_GE(seen, int(sink_kinds().size())) << "the options were found in the help";
}

bool yes() {
    return true;
}
bool no() {
    return false;
}

TEST(FrontEndTables, TheDefaultSinkIsTheAvailableOneOfTheHighestPriority) {
    // Fills in only what the cases vary: the name, the priority and the probe.
    auto kind = [](const char* option, int priority, bool (*available)()) {
        return TSinkKind{option, nullptr, nullptr, "", priority, available, nullptr, nullptr};
    };
    struct Case {
        std::vector<TSinkKind> kinds;
        bool probe;
        // A std::string, so that the comparison with option below is by text and not by pointer.
        std::string chosen;
        bool fellBack;
    };
    // In the first case --b has the highest priority, 3, but its probe says no, so --c with 2 wins
    // and fellBack is set. In the second, probe is false, so --b is chosen whatever its probe
    // would say.
    const Case cases[] = {
        {{kind("--a", 1, nullptr), kind("--b", 3, no), kind("--c", 2, yes), kind("--d", 0, nullptr)},
         true,
         "--c",
         true},
        {{kind("--a", 1, nullptr), kind("--b", 3, no), kind("--c", 2, yes)}, false, "--b", false},
        {{kind("--a", 0, nullptr), kind("--b", 3, yes)}, true, "--b", false},
        // Nothing available: the first choice, which then says why it cannot play.
        {{kind("--a", 1, no), kind("--b", 3, no)}, true, "--b", false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so the call has to set it either way.
        bool fellBack = !c.fellBack;
        EXPECT_EQ(choose_sink_kind(c.kinds, c.probe, fellBack).option, c.chosen);
        EXPECT_EQ(fellBack, c.fellBack) << c.chosen;
    }
    bool fellBack = true;
    EXPECT_STREQ(default_sink_kind(false, fellBack).option, "--device") << "the sound device comes first";
    EXPECT_FALSE(fellBack);
}

} // namespace
