/*
 * Parses the command line from a table of options that also produces the help text. Each row holds
 * an option's names, the words for its value, its help and a set function; the parser finds the
 * row, settles whether a value is due and calls set, which writes into TPlayOptions. Rows for
 * sinks come from the sink table, and the parser itself records which sink was chosen. Rules that
 * span several options are checked after the last argument, so they hold in whatever order the
 * options came.
 */
#include <host/play_options.h>

#include <host/TTerminalKeys.h>
#include <host/sink_registry.h>

#include <support/printable_text.h>

#include <plugin/api/archive_protocol.h>

#include <algorithm>
#include <iconv.h>
#include <initializer_list>
#include <iterator>
#include <string>

namespace {

// A whole decimal number from low to high, nothing else.
bool parse_number(const std::string& text, int low, int high, int& number) {
    // Signs, spaces and empty text fail here, before std::stol, which throws when it finds no
    // number. The length limit counts leading zeros: "0000000005" passes as 5, and one more zero
    // makes it fail.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const long value = std::stol(text);
    if (value < low || value > high) {
        return false;
    }
    // Written only once the range holds, so a refused text leaves number as it was.
    number = int(value);
    return true;
}

// Takes value when it is one of the words allowed, else fails (the caller says what it needs).
bool one_of(const std::string& value, std::initializer_list<const char*> allowed, std::string& member) {
    // The match is exact, case included: "track" is taken for --loop and "Track" is not. On
    // failure member keeps its value.
    for (const char* word : allowed) {
        if (value == word) {
            member = value;
            return true;
        }
    }
    return false;
}

// One option: its names, its value, its --help line and what it sets. A set that fails leaves the
// error empty for "option NAME needs WORDS", or says what is wrong itself.
struct TOption {
    const char* longName;
    const char* shortName;
    /// What its value is called in --help ("DIR"); null for an option without a value.
    const char* valueName;
    /// The same in words, for messages ("a folder").
    const char* valueWords;
    /// Its --help text; a "\n" continues on the next line, under the first.
    const char* help;
    // A plain function pointer, to which a lambda converts only while it captures nothing; a
    // setter therefore works through its arguments alone. An option without a value gets an empty
    // string.
    bool (*set)(TPlayOptions& options, const std::string& value, std::string& error);
    /// The sink it chooses, for the sink options; they come from the sink table.
    const TSinkKind* sink = nullptr;
};

// A flag's set: it turns member on.
template <bool TPlayOptions::*member> bool flag(TPlayOptions& options, const std::string&, std::string&) {
    // The member is a template argument, so each flag has a function of its own that fits
    // TOption::set without a capture.
    options.*member = true;
    return true;
}

// A sink option's set: the parser notes the sink, which takes one value at most.
bool sink_option(TPlayOptions&, const std::string&, std::string&) {
    return true;
}

// Every option in --help order; the sinks' options follow --list, from their own table.
const std::vector<TOption>& play_options() {
    // Built on the first call and constant from then on. find_option returns pointers into this
    // vector, which stay good because nothing is added later.
    static const std::vector<TOption> options = [] {
        std::vector<TOption> made = {
            {"--list", nullptr, nullptr, nullptr,
             "print each archive's entries, one per line, and play nothing", flag<&TPlayOptions::list>},
        };
        for (const TSinkKind& kind : sink_kinds()) {
            // The row keeps the address of kind and its text pointers, so the sink table must live
            // as long as this one.
            made.push_back(
                {kind.option, nullptr, kind.valueName, kind.valueWords, kind.help, sink_option, &kind});
        }
        const TOption rest[] = {
            {"--bits", nullptr, "B", "16, 24 or 32f",
             "with --out: write 16, 24 or 32f (floating-point) samples; reducing\nto 16 bits dithers",
             [](TPlayOptions& options, const std::string& value, std::string&) {
                 return one_of(value, {"16", "24", "32f"}, options.bits);
             }},
            {"--no-sort", nullptr, nullptr, nullptr,
             "keep each archive's entry order (default: natural order of paths)",
             flag<&TPlayOptions::noSort>},
            {"--virtual-paths", nullptr, nullptr, nullptr,
             "show the virtual entry paths instead of the paths inside archives",
             flag<&TPlayOptions::virtualPaths>},
            {"--names", nullptr, "CHARSET", "a charset",
             "read unmarked entry names in CHARSET (e.g. CP932, CP437, UTF-8)",
             [](TPlayOptions& options, const std::string& value, std::string& error) {
                 // Checked here, as the translator would only fall back to guessing on a name iconv
                 // does not know, and the user would never learn the option did nothing.
                 iconv_t converter = iconv_open("UTF-8", value.c_str());
                 // iconv_open reports failure as -1 cast to iconv_t, not as null. The converter
                 // serves only this test and is closed at once; what is kept is the name.
                 if (converter == iconv_t(-1)) {
                     error = "option --names: unknown charset '" + printable_text(value) + "'";
                     return false;
                 }
                 iconv_close(converter);
                 options.namesCharset = value;
                 return true;
             }},
            {"--archive-depth", nullptr, "N", "a number from 0 to 16",
             "expand archives inside archives N deep (default 4, 0 for none)",
             [](TPlayOptions& options, const std::string& value, std::string&) {
                 // The range in the value words is written out separately, so a change of
                 // kMaxArchiveDepth must be matched there and in the help.
                 return parse_number(value, 0, kMaxArchiveDepth, options.archiveDepth);
             }},
            {"--password-file", nullptr, "FILE", "a file",
             "try the passwords in FILE (one per line; a file only you can read) on\nencrypted archives "
             "before "
             "asking on the terminal",
             [](TPlayOptions& options, const std::string& value, std::string&) {
                 options.passwordFile = value;
                 return true;
             }},
            {"--volume", nullptr, "N", "a number from 0 to 100", "start at volume N, 0 to 100 (default 100)",
             [](TPlayOptions& options, const std::string& value, std::string&) {
                 // Tells "--volume 100" from no --volume at all, which the number alone could not,
                 // 100 being the default.
                 options.volumeGiven = true;
                 return parse_number(value, 0, 100, options.volume);
             }},
            {"--shuffle", nullptr, nullptr, nullptr, "play the tracks in a random order",
             flag<&TPlayOptions::shuffle>},
            {"--loop", nullptr, "WHAT", "playlist or track",
             "play the playlist or each track again and again (playlist, track)",
             [](TPlayOptions& options, const std::string& value, std::string&) {
                 return one_of(value, {"playlist", "track"}, options.loop);
             }},
            {"--start", nullptr, "N", "a track number", "start at track N",
             [](TPlayOptions& options, const std::string& value, std::string& error) {
                 // The upper limit is 1073741824, which has ten digits and so passes
                 // parse_number's length test, and which fits an int. A number above it gets the
                 // same message as one below 1.
                 if (!parse_number(value, 1, 1 << 30, options.startTrack)) {
                     error = "option --start needs a track number from 1";
                     return false;
                 }
                 return true;
             }},
            {"--replaygain", nullptr, "MODE", "track, album or off",
             "apply the ReplayGain tags: track (default), album or off; never\nlouder than the peak allows",
             [](TPlayOptions& options, const std::string& value, std::string&) {
                 return one_of(value, {"track", "album", "off"}, options.replayGain);
             }},
            {"--plugins", nullptr, "DIR", "a folder",
             "load the input add-ons in DIR as well (may be given more than once)",
             [](TPlayOptions& options, const std::string& value, std::string&) {
                 options.pluginDirs.push_back(value);
                 return true;
             }},
            {"--about", nullptr, nullptr, nullptr, "show the About box of every add-on",
             flag<&TPlayOptions::about>},
            {"--quiet", "-q", nullptr, nullptr, "print only failures", flag<&TPlayOptions::quiet>},
            {"--verbose", "-v", nullptr, nullptr, "also tell what is not a track (folder entries)",
             flag<&TPlayOptions::verbose>},
            {"--version", nullptr, nullptr, nullptr, "print the version", flag<&TPlayOptions::version>},
            {"--help", "-h", nullptr, nullptr, "show this text", flag<&TPlayOptions::help>},
        };
        // Appended after the sinks' rows, as the order of the vector is the order of --help.
        made.insert(made.end(), std::begin(rest), std::end(rest));
        return made;
    }();
    return options;
}

// Names must match whole: "-qv" is not split into -q and -v, and "--vol" does not stand for
// --volume. Both give null.
const TOption* find_option(const std::string& name) {
    for (const TOption& option : play_options()) {
        if (name == option.longName || (option.shortName != nullptr && name == option.shortName)) {
            return &option;
        }
    }
    return nullptr;
}

std::string modes_text() {
    std::string text = "choose one of --list, ";
    for (const TSinkKind& kind : sink_kinds()) {
        text += std::string(kind.option) + ", ";
    }
    // Cuts the last ", " so that " and --about" can follow. With sinks --out and --null the text
    // becomes "choose one of --list, --out, --null and --about"; with none, the comma after --list
    // is the one cut.
    text.erase(text.size() - 2);
    return text + " and --about";
}

} // namespace

// Starts from default options and reads the arguments from left to right. On failure options keeps
// what was set so far, so use it only after true. Pass error in empty: text already in it would
// stand in for the general "needs" message when a setter fails without one of its own.
bool parse_play_options(const std::vector<std::string>& args, TPlayOptions& options, std::string& error) {
    options = TPlayOptions();
    bool optionsEnded = false;
    int modes = 0;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument count as files. After "--" everything does, so "-- -q"
        // names a file called "-q".
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        size_t equals = arg.find('=');
        // Only long options take "=": "-q=1" is looked up whole and is unknown. The cut is at the
        // first "=", so "--plugins=a=b" gives the value "a=b".
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }
        const TOption* option = find_option(name);
        if (option == nullptr) {
            error = "unknown option " + arg;
            return false;
        }
        // Null marks an option without a value; the checks below use it both as that test and as
        // the words for the message.
        const char* needs = option->valueName != nullptr ? option->valueWords : nullptr;
        if (needs == nullptr && hasValue) {
            error = "option " + name + " takes no value";
            return false;
        }
        if (needs != nullptr && !hasValue) {
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs " + needs;
                return false;
            }
            // The next argument is taken whatever it looks like: "--plugins --list" makes "--list"
            // the folder. Advancing i keeps the loop from reading it again as an option or a file.
            value = args[++i];
        }
        // Catches "--plugins=" as well as an empty argument after the name, so a setter for a
        // value never sees an empty one.
        if (needs != nullptr && value.empty()) {
            error = "option " + name + " needs " + needs;
            return false;
        }
        if (option->sink != nullptr) {
            // The same sink given again at once gets its own message; a different one only raises
            // modes, which is judged after the loop.
            if (options.sink == name) {
                error = "option " + name + " is given twice";
                return false;
            }
            modes++;
            options.sink = name;
            options.sinkValue = value;
        }
        if (!option->set(options, value, error)) {
            if (error.empty()) {
                // Of the setters, only those that take a value can fail, so needs is not null
                // here. A flag whose set could fail would break this line.
                error = "option " + name + " needs " + needs;
            }
            return false;
        }
    }
    // Help and version skip the rules below, so "--help --quiet --verbose" passes without a file.
    // An unknown option or a bad value still fails, as the loop has by then read every argument.
    if (options.help || options.version) {
        return true;
    }
    // Sinks were counted in the loop, while these two are added as bools, so "--list --list"
    // counts once. "--list" with a sink makes 2 and is refused; 0 is allowed and leaves the choice
    // of output to the default.
    modes += int(options.list) + int(options.about);
    if (modes > 1) {
        error = modes_text();
        return false;
    }
    // The name is compared as text, so it must stay the same as the --out row's in the sink table.
    if (!options.bits.empty() && options.sink != "--out") {
        error = "option --bits goes with --out";
        return false;
    }
    if (options.quiet && options.verbose) {
        error = "choose one of --quiet and --verbose";
        return false;
    }
    if (options.about && !options.files.empty()) {
        error = "--about takes no files";
        return false;
    }
    if (!options.about && options.files.empty()) {
        error = "no file or folder to play";
        return false;
    }
    return true;
}

std::string play_usage() {
    std::string text = "Usage: kestrune-play [options] FILE|FOLDER|PLAYLIST...\n"
                       "Plays audio files, folders of them, m3u/m3u8 playlists, and the audio inside "
                       "archives.\n"
                       "\n"
                       "Options:\n";
    for (const TOption& option : play_options()) {
        std::string left = std::string("  ") +
                           (option.shortName ? std::string(option.shortName) + ", " : "") + option.longName +
                           (option.valueName ? std::string(" ") + option.valueName : "");
        // The help starts after 21 characters. "  --list" has 8 and is padded to 21; "
        // --password-file FILE" has 22 and grows to 23, so at least one space always parts it from
        // its help.
        left.resize(std::max<size_t>(left.size() + 1, 21), ' ');
        std::string help = option.help;
        // Indents each continued line by the same 21 spaces; the two numbers must change together.
        // The search goes on behind the newline just handled, so it is not found twice.
        for (size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1)) {
            help.insert(at + 1, 21, ' ');
        }
        text += left + help + "\n";
    }
    text += "\n"
            "Without --out or --null the tracks play on the audio device; when none can be opened they\n"
            "are decoded without output, as with --null. Signals (Ctrl-C, SIGTERM, SIGHUP, SIGPIPE)\n"
            "stop the run after clean-up.\n"
            "\n"
            "An encrypted archive's password is asked once on the terminal, unseen, and kept for the\n"
            "run (never written anywhere); three wrong answers fail the archive's encrypted entries.\n"
            "\n" +
            TTerminalKeys::Help() +
            "\n"
            "Exit status: 0 when everything named played, 1 when a file or track failed or nothing\n"
            "played, 2 for a bad command line, 128+N when stopped by signal N (130 for Ctrl-C).\n";
    return text;
}
