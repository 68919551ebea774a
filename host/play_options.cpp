#include <host/play_options.h>

bool parse_play_options(const std::vector<std::string>& args, TPlayOptions& options, std::string& error) {
    options = TPlayOptions();
    bool optionsEnded = false;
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
        const bool takesValue = name == "--out" || name == "--plugins";
        if (!takesValue && hasValue) {
            error = "option " + name + " takes no value";
            return false;
        }
        if (takesValue && !hasValue) {
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs a folder";
                return false;
            }
            value = args[++i];
        }
        if (takesValue && value.empty()) {
            error = "option " + name + " needs a folder";
            return false;
        }
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--about") {
            options.about = true;
        } else if (name == "--list") {
            options.list = true;
        } else if (name == "--null") {
            options.null = true;
        } else if (name == "--out") {
            if (!options.outDir.empty()) {
                error = "option --out is given twice";
                return false;
            }
            options.outDir = value;
        } else if (name == "--plugins") {
            options.pluginDirs.push_back(value);
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    if (options.help) {
        return true;
    }
    int modes = int(options.list) + int(options.null) + int(!options.outDir.empty()) + int(options.about);
    if (modes > 1) {
        error = "choose one of --list, --null, --out and --about";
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
    return "Usage: kestrune-play [options] FILE|FOLDER...\n"
           "Plays audio files, folders of them, and the audio inside archives.\n"
           "\n"
           "Options:\n"
           "  --list           print each archive's entry paths, one per line, and play nothing\n"
           "  --out DIR        write each track to DIR as a 16-bit WAV file, \"NN - name.wav\"\n"
           "  --null           decode every track and discard the sound\n"
           "  --plugins DIR    load the input add-ons in DIR as well (may be given more than once)\n"
           "  --about          show the About box of every add-on\n"
           "  -h, --help       show this text\n"
           "\n"
           "Without --out or --null the tracks play on the default audio device; when none can be\n"
           "opened they are decoded without output, as with --null.\n"
           "Exit status: 0 when everything named played, 1 when a file or track failed, 2 for a bad\n"
           "command line, 130 when interrupted (Ctrl-C).\n";
}
