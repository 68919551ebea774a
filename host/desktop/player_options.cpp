/*
 * Turns the desktop player's argument list into a TDesktopOptions and supplies the help text that
 * describes it. The parser goes through the arguments once from left to right, so a repeated value
 * option keeps its last value, and files keep their order. It stops at the first bad argument with
 * a message for the user. Options that exclude each other are compared only after the loop, so
 * their order does not matter.
 */
#include <host/desktop/player_options.h>

#include <support/printable_text.h>

namespace {

// A whole decimal number from 0 to 100, nothing else.
bool parse_volume(const std::string& text, int& volume) {
    // The length limit keeps std::stoi within range: three digits make at most 999. "007" gives 7,
    // while "+5" and "5.0" fail here and "101" fails below.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int value = std::stoi(text);
    if (value > 100)
        return false;
    volume = value;
    return true;
}

} // namespace

bool parse_desktop_options(const std::vector<std::string>& args, TDesktopOptions& options,
                           std::string& error) {
    // Clears what the caller passed in. After a failure options may be partly filled, so it is
    // only of use when the result is true.
    options = TDesktopOptions();
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" count as files. After "--" everything does, even
        // "--play".
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const size_t equals = arg.find('=');
        // Only long options are cut at the equals sign: "--volume=40" gives "--volume", but "-h=1"
        // stays whole and ends as unknown.
        const std::string name = arg.rfind("--", 0) == 0 ? arg.substr(0, equals) : arg;
        const bool takesValue = name == "--device" || name == "--volume";
        std::string value;
        // "--volume=40" and "--volume 40" mean the same. The second form steps i forward, so the
        // value is not read again as a file.
        if (takesValue) {
            if (equals != std::string::npos)
                value = arg.substr(equals + 1);
            else if (i + 1 < args.size())
                value = args[++i];
            // Catches both "--device=" and an option that comes last with nothing after it.
            if (value.empty()) {
                error = "option " + name +
                        (name == "--device" ? " needs a name" : " needs a number from 0 to 100");
                return false;
            }
        } else if (equals != std::string::npos && arg.rfind("--", 0) == 0) {
            error = "option " + name + " takes no value";
            return false;
        }
        // --paused sets play too, because main sends its start message only when play is set and
        // passes paused along in it.
        if (name == "--help" || name == "-h")
            options.help = true;
        else if (name == "--version")
            options.version = true;
        else if (name == "--null")
            options.null = true;
        else if (name == "--play")
            options.play = true;
        else if (name == "--paused")
            options.play = options.paused = true;
        else if (name == "--about")
            options.about = true;
        else if (name == "--device")
            options.device = value;
        else if (name == "--volume") {
            if (!parse_volume(value, options.volume)) {
                error = "option --volume needs a number from 0 to 100";
                return false;
            }
        } else {
            // The argument is echoed to the user's terminal, so it goes through printable_text
            // first.
            error = "unknown option " + printable_text(arg);
            return false;
        }
    }
    if (options.null && !options.device.empty()) {
        error = "choose one of --null and --device";
        return false;
    }
    return true;
}

// Kept by hand: an option added to the parser, or a changed exit status in main, has to be entered
// here too.
std::string desktop_usage() {
    return "Usage: kestrune-player [options] [FILE|FOLDER|PLAYLIST...]\n"
           "Opens the desktop player with these files, folders, playlists and archives in its playlist;\n"
           "without any, with the playlist it had when it was last closed.\n"
           "Each track's outcome is also printed, one line per track.\n"
           "\n"
           "Options:\n"
           "  --play             start playing at once\n"
           "  --paused           start at the first track, paused (Resume plays it)\n"
           "  --null             decode without sound\n"
           "  --device NAME      play on ALSA device NAME\n"
           "  --volume N         start at volume N, 0 to 100\n"
           "  --about            show every add-on's About box first\n"
           "  --version          print the version\n"
           "  -h, --help         show this text\n"
           "\n"
           "The volume, the device, the ReplayGain mode, the window's place, the last folder opened and\n"
           "the playlist are kept in $XDG_CONFIG_HOME/kestrune/kestrune-player.ini (~/.config/kestrune/\n"
           "without it); options given here win over it. The texts follow LANGUAGE, LC_ALL,\n"
           "LC_MESSAGES or LANG (English and German are shipped).\n"
           "\n"
           "Exit status: 0 when the window was closed, 1 when no window could be shown, 2 for a bad\n"
           "command line, 128+N when stopped by signal N (143 for SIGTERM, 130 for Ctrl-C).\n";
}
