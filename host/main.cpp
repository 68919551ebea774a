// kestrune-play: the reference host player. It loads the input add-ons, offers them the files named
// on the command line, takes in the entries an archive add-on posts, and plays the playlist.

#include <host/TAddOnLoader.h>
#include <host/TAlsaSink.h>
#include <host/THostPlayer.h>
#include <host/TNullSink.h>
#include <host/TWavSink.h>
#include <host/play_options.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits.h>
#include <memory>
#include <unistd.h>

namespace {

std::atomic<bool> gStop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the Ctrl-C flag is set from a signal handler");

void on_interrupt(int) {
    gStop.store(true);
}

void install_interrupt_handler() {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    // A second Ctrl-C ends the program at once, for when clean-up itself hangs.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
}

// The add-ons live in the install (and the build tree, laid out the same) relative to the program:
// <prefix>/bin/kestrune-play finds <prefix>/lib/kestrune/add-ons.
std::string default_addon_folder() {
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) {
        return std::string();
    }
    self[length] = '\0';
    std::filesystem::path bin = std::filesystem::path(self).parent_path();
    return (bin / KESTRUNE_ADDON_DIR_RELATIVE).lexically_normal().string();
}

int bad_command_line(const std::string& error) {
    std::cerr << "kestrune-play: " << error << "\nTry 'kestrune-play --help'.\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    TPlayOptions options;
    std::string error;
    if (!parse_play_options(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        return bad_command_line(error);
    }
    if (options.help) {
        std::cout << play_usage();
        return 0;
    }
    for (const std::string& folder : options.pluginDirs) {
        if (!std::filesystem::is_directory(folder)) {
            return bad_command_line("add-on folder " + folder + " does not exist");
        }
    }
    if (!options.outDir.empty()) {
        std::error_code made;
        std::filesystem::create_directories(options.outDir, made);
        if (made || !std::filesystem::is_directory(options.outDir)) {
            std::cerr << "kestrune-play: cannot create folder " << options.outDir << ": "
                      << (made ? made.message() : std::string("not a folder")) << "\n";
            return 1;
        }
    }
    install_interrupt_handler();

    // The player (and its looper) outlives the add-on objects, which may post to it until they go.
    THostPlayer player(std::cout, std::cerr, isatty(STDOUT_FILENO) == 1);
    if (player.InitCheck() != B_OK) {
        std::cerr << "kestrune-play: cannot start the message looper\n";
        return 1;
    }
    TAddOnLoader loader;
    std::vector<std::string> loadErrors;
    std::vector<std::string> folders;
    const std::string defaultFolder = default_addon_folder();
    if (!defaultFolder.empty() && std::filesystem::is_directory(defaultFolder)) {
        folders.push_back(defaultFolder);
    }
    folders.insert(folders.end(), options.pluginDirs.begin(), options.pluginDirs.end());
    for (const std::string& folder : folders) {
        loader.LoadFolder(folder, loadErrors);
    }
    for (const std::string& message : loadErrors) {
        std::cerr << "kestrune-play: " << message << "\n";
    }
    if (loader.AddOns().empty()) {
        std::cerr << "kestrune-play: no input add-on could be loaded (looked in "
                  << (defaultFolder.empty() ? std::string("no default folder") : defaultFolder)
                  << "; --plugins DIR adds a folder)\n";
        return 1;
    }
    player.SetPlugins(loader.Plugins());

    int status = 0;
    if (options.about) {
        for (InputPlugin* plugin : loader.Plugins()) {
            plugin->About(false);
        }
    } else {
        for (const std::string& file : options.files) {
            if (gStop.load()) {
                break;
            }
            player.AddPath(file);
        }
        if (options.list) {
            player.PrintListing();
        } else if (!gStop.load()) {
            std::unique_ptr<TAudioSink> sink;
            if (!options.outDir.empty()) {
                sink = std::make_unique<TWavSink>(options.outDir);
            } else if (options.null) {
                sink = std::make_unique<TNullSink>();
            } else if (player.Playlist().empty() || TAlsaSink::DeviceAvailable()) {
                sink = std::make_unique<TAlsaSink>();
            } else {
                std::cerr << "kestrune-play: no audio device can be opened; decoding without output "
                             "(as with --null)\n";
                sink = std::make_unique<TNullSink>();
            }
            player.PlayAll(*sink, &gStop);
            player.PrintSummary(sink->Verb());
        }
        status = player.ExitStatus();
    }
    player.CleanupPlugins();
    loader.UnloadAll();
    return gStop.load() ? 130 : status;
}
