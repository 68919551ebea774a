#include <host/play_options.h>

#include <host/TTerminalKeys.h>
#include <host/sink_registry.h>

#include <support/printable_text.h>

#include <algorithm>
#include <iconv.h>
#include <string>

namespace {

// Options that take a value, and what the value is called in messages.
const char* value_name(const std::string& name) {
    if (name == "--plugins") {
        return "a folder";
    }
    if (name == "--names") {
        return "a charset";
    }
    if (name == "--volume") {
        return "a number from 0 to 100";
    }
    if (name == "--replaygain") {
        return "track, album or off";
    }
    if (name == "--loop") {
        return "playlist or track";
    }
    if (name == "--bits") {
        return "16, 24 or 32f";
    }
    if (name == "--start") {
        return "a track number";
    }
    if (const TSinkKind* kind = find_sink_kind(name)) {
        if (kind->valueName == nullptr) {
            return nullptr;
        }
        return std::string(kind->valueName) == "DIR" ? "a folder" : "a name";
    }
    return nullptr;
}

// A whole decimal number from low to high, nothing else.
bool parse_number(const std::string& text, int low, int high, int& number) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const long value = std::stol(text);
    if (value < low || value > high) {
        return false;
    }
    number = int(value);
    return true;
}

bool set_flag(const std::string& name, TPlayOptions& options) {
    struct Flag {
        const char* longName;
        const char* shortName;
        bool TPlayOptions::*member;
    };
    static const Flag flags[] = {
        {"--help", "-h", &TPlayOptions::help},
        {"--version", nullptr, &TPlayOptions::version},
        {"--about", nullptr, &TPlayOptions::about},
        {"--list", nullptr, &TPlayOptions::list},
        {"--no-sort", nullptr, &TPlayOptions::noSort},
        {"--virtual-paths", nullptr, &TPlayOptions::virtualPaths},
        {"--quiet", "-q", &TPlayOptions::quiet},
        {"--verbose", "-v", &TPlayOptions::verbose},
        {"--shuffle", nullptr, &TPlayOptions::shuffle},
    };
    for (const Flag& flag : flags) {
        if (name == flag.longName || (flag.shortName != nullptr && name == flag.shortName)) {
            options.*flag.member = true;
            return true;
        }
    }
    return false;
}

std::string modes_text() {
    std::string text = "choose one of --list, ";
    for (const TSinkKind& kind : sink_kinds()) {
        text += std::string(kind.option) + ", ";
    }
    text.erase(text.size() - 2);
    return text + " and --about";
}

} // namespace

bool parse_play_options(const std::vector<std::string>& args, TPlayOptions& options, std::string& error) {
    options = TPlayOptions();
    bool optionsEnded = false;
    int modes = 0;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& arg = args[i];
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
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }
        const char* needs = value_name(name);
        if (needs == nullptr && hasValue) {
            error = "option " + name + " takes no value";
            return false;
        }
        if (needs != nullptr && !hasValue) {
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs " + needs;
                return false;
            }
            value = args[++i];
        }
        if (needs != nullptr && value.empty()) {
            error = "option " + name + " needs " + needs;
            return false;
        }
        if (set_flag(name, options)) {
            continue;
        }
        if (name == "--plugins") {
            options.pluginDirs.push_back(value);
        } else if (name == "--names") {
            // Checked here, as the translator would only fall back to guessing on a name iconv
            // does not know, and the user would never learn the option did nothing.
            iconv_t converter = iconv_open("UTF-8", value.c_str());
            if (converter == iconv_t(-1)) {
                error = "option --names: unknown charset '" + printable_text(value) + "'";
                return false;
            }
            iconv_close(converter);
            options.namesCharset = value;
        } else if (name == "--replaygain") {
            if (value != "track" && value != "album" && value != "off") {
                error = "option --replaygain needs track, album or off";
                return false;
            }
            options.replayGain = value;
        } else if (name == "--bits") {
            if (value != "16" && value != "24" && value != "32f") {
                error = "option --bits needs 16, 24 or 32f";
                return false;
            }
            options.bits = value;
        } else if (name == "--loop") {
            if (value != "playlist" && value != "track") {
                error = "option --loop needs playlist or track";
                return false;
            }
            options.loop = value;
        } else if (name == "--volume") {
            if (!parse_number(value, 0, 100, options.volume)) {
                error = "option --volume needs a number from 0 to 100";
                return false;
            }
        } else if (name == "--start") {
            if (!parse_number(value, 1, 1 << 30, options.startTrack)) {
                error = "option --start needs a track number from 1";
                return false;
            }
        } else if (find_sink_kind(name) != nullptr) {
            if (options.sink == name) {
                error = "option " + name + " is given twice";
                return false;
            }
            modes++;
            options.sink = name;
            options.sinkValue = value;
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    if (options.help || options.version) {
        return true;
    }
    modes += int(options.list) + int(options.about);
    if (modes > 1) {
        error = modes_text();
        return false;
    }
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
                       "Options:\n"
                       "  --list             print each archive's entries, one per line, and play nothing\n";
    for (const TSinkKind& kind : sink_kinds()) {
        std::string left =
            std::string("  ") + kind.option + (kind.valueName ? std::string(" ") + kind.valueName : "");
        left.resize(std::max<size_t>(left.size() + 1, 21), ' ');
        text += left + kind.help + "\n";
    }
    text += "  --bits B           with --out: write 16, 24 or 32f (floating-point) samples; reducing\n"
            "                     to 16 bits dithers\n"
            "  --no-sort          keep each archive's entry order (default: natural order of paths)\n"
            "  --virtual-paths    show the virtual entry paths instead of the paths inside archives\n"
            "  --names CHARSET    read unmarked entry names in CHARSET (e.g. CP932, CP437, UTF-8)\n"
            "  --volume N         start at volume N, 0 to 100 (default 100)\n"
            "  --shuffle          play the tracks in a random order\n"
            "  --loop WHAT        play the playlist or each track again and again (playlist, track)\n"
            "  --start N          start at track N\n"
            "  --replaygain MODE  apply the ReplayGain tags: track (default), album or off; never\n"
            "                     louder than the peak allows\n"
            "  --plugins DIR      load the input add-ons in DIR as well (may be given more than once)\n"
            "  --about            show the About box of every add-on\n"
            "  -q, --quiet        print only failures\n"
            "  -v, --verbose      also tell what is not a track (folder entries)\n"
            "  --version          print the version\n"
            "  -h, --help         show this text\n"
            "\n"
            "Without --out or --null the tracks play on the audio device; when none can be opened they\n"
            "are decoded without output, as with --null. Signals (Ctrl-C, SIGTERM, SIGHUP, SIGPIPE)\n"
            "stop the run after clean-up.\n"
            "\n" +
            std::string(TTerminalKeys::Help()) +
            "\n"
            "Exit status: 0 when everything named played, 1 when a file or track failed or nothing\n"
            "played, 2 for a bad command line, 128+N when stopped by signal N (130 for Ctrl-C).\n";
    return text;
}
