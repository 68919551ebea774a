// kestrune-play: the reference host player. It loads the input add-ons, offers them the files named
// on the command line, takes in the entries an archive add-on posts, and plays the playlist.

#include <host/TAddOnLoader.h>
#include <host/THostPlayer.h>
#include <host/TPlayerSettings.h>
#include <host/TTerminalKeys.h>
#include <host/TTerminalPasswords.h>
#include <host/TTerminalReport.h>
#include <host/TTrackProgress.h>
#include <host/media_module.h>
#include <host/play_options.h>
#include <host/sink_registry.h>

#include <plugin/api/archive_protocol.h>
#include <support/printable_text.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <limits.h>
#include <memory>
#include <new>
#include <poll.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<bool> gStop{false};
std::atomic<int> gSignal{0};
// The stop handler wakes the watcher through this pipe (write is async-signal-safe); -1 before.
std::atomic<int> gWakeFd{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the stop flag is set from a signal handler");

// The signals that end a run: each stops it at the next buffer, so the add-ons still clean up.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// When the first stop signal came (CLOCK_MONOTONIC seconds), 0 before.
std::atomic<long> gFirstStop{0};
// A stop signal repeated this long after the first ends the program at once, for when clean-up
// itself hangs; sooner, it is the same request again (timeout(1) signals the child and then its
// group, a terminal's Ctrl-C reaches every process of the job).
constexpr long kGraceSeconds = 2;

long monotonic_seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return long(now.tv_sec) + 1;
}

void on_stop_signal(int number) {
    const long now = monotonic_seconds();
    long none = 0;
    if (!gFirstStop.compare_exchange_strong(none, now) && number != SIGPIPE &&
        now - gFirstStop.load() >= kGraceSeconds) {
        restore_terminal_mode();
        signal(number, SIG_DFL);
        raise(number);
        return;
    }
    int noSignal = 0;
    gSignal.compare_exchange_strong(noSignal, number);
    gStop.store(true);
    const int wake = gWakeFd.load();
    if (wake >= 0) {
        const int saved = errno;
        const char byte = 1;
        (void)!write(wake, &byte, 1);
        errno = saved;
    }
    // Should clean-up hang and a second signal end the program, the terminal is already itself again.
    restore_terminal_mode();
}

void on_resize(int) {
    TTrackProgress::NoteResize();
}

// Ctrl-Z: the terminal is given back as it was before the job stops, and taken again on fg.
void on_terminal_stop(int) {
    const int saved = errno;
    restore_terminal_mode();
    signal(SIGTSTP, SIG_DFL);
    // Delivered (and the process stopped) once this handler returns and unblocks it.
    raise(SIGTSTP);
    errno = saved;
}

void on_continue(int) {
    const int saved = errno;
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = on_terminal_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &action, nullptr);
    reenter_raw_mode();
    errno = saved;
}

// Stops the add-ons' work in progress when a stop signal comes: an extraction can run for minutes,
// and the host's thread, inside it, sees the stop flag only once it returns. AbortPlaying is asked
// from this thread, not from the handler, since add-ons other than ours may do more than set a flag.
// It is asked again until the run ends, in case an extraction started just after the signal.
class TStopWatcher {
public:
    explicit TStopWatcher(THostPlayer& player) : fPlayer(player) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        fRead = fds[0];
        fWrite = fds[1];
        // Without a thread to spare, a stop still ends the run, only no sooner than the extraction
        // in progress.
        try {
            fThread = std::thread([this] { Watch(); });
        } catch (const std::system_error&) {
            return;
        }
        gWakeFd.store(fWrite);
    }
    /// Must run before the add-ons are cleaned up or unloaded.
    ~TStopWatcher() {
        gWakeFd.store(-1);
        if (fThread.joinable()) {
            fDone.store(true);
            const char byte = 0;
            (void)!write(fWrite, &byte, 1);
            fThread.join();
        }
        if (fRead >= 0) {
            close(fRead);
            close(fWrite);
        }
    }
    TStopWatcher(const TStopWatcher&) = delete;
    TStopWatcher& operator=(const TStopWatcher&) = delete;

private:
    void Watch() {
        char byte;
        while (!fDone.load()) {
            if (!gStop.load()) {
                if (read(fRead, &byte, 1) < 0 && errno != EINTR) {
                    return;
                }
                continue;
            }
            fPlayer.AbortPlugins();
            struct pollfd wake = {fRead, POLLIN, 0};
            if (poll(&wake, 1, 20) > 0) {
                (void)!read(fRead, &byte, 1);
            }
        }
    }

    THostPlayer& fPlayer;
    int fRead = -1;
    int fWrite = -1;
    std::atomic<bool> fDone{false};
    std::thread fThread;
};

void install_stop_handlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (int number : kStopSignals) {
        action.sa_flags = SA_RESTART;
        sigaction(number, &action, nullptr);
    }
    action.sa_handler = on_resize;
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
    action.sa_handler = on_terminal_stop;
    sigaction(SIGTSTP, &action, nullptr);
    action.sa_handler = on_continue;
    sigaction(SIGCONT, &action, nullptr);
}

// Names in the message come from the command line: their control characters are shown escaped.
int bad_command_line(const std::string& error) {
    TTerminalReport::Note(std::cerr, printable_text(error));
    std::cerr << "Try 'kestrune-play --help'.\n";
    return 2;
}

// Loads the add-ons of the default folder and of every --plugins folder; false when none loaded.
bool load_addons(const TPlayOptions& options, TAddOnLoader& loader) {
    std::vector<std::string> loadErrors;
    std::vector<std::string> folders;
    const std::string defaultFolder = TAddOnLoader::DefaultFolder();
    if (!defaultFolder.empty() && std::filesystem::is_directory(defaultFolder)) {
        folders.push_back(defaultFolder);
    }
    folders.insert(folders.end(), options.pluginDirs.begin(), options.pluginDirs.end());
    for (const std::string& folder : folders) {
        loader.LoadFolder(folder, loadErrors);
    }
    for (const std::string& message : loadErrors) {
        TTerminalReport::Note(std::cerr, message);
    }
    if (loader.AddOns().empty()) {
        TTerminalReport::Note(std::cerr,
                              "no input add-on could be loaded (looked in " +
                                  (defaultFolder.empty() ? std::string("no default folder") : defaultFolder) +
                                  "; --plugins DIR adds a folder)");
        return false;
    }
    return true;
}

// The sink the options ask for, else the default: the available sink of the highest priority, so
// that a machine without sound still plays through (decoding without output).
std::unique_ptr<TAudioSink> make_sink(const TPlayOptions& options, bool anyTrack, std::string& error) {
    if (!options.sink.empty()) {
        return find_sink_kind(options.sink)->make(options.sinkValue, options.bits, error);
    }
    bool fellBack = false;
    const TSinkKind& kind = default_sink_kind(anyTrack, fellBack);
    if (fellBack && kind.fallbackNote != nullptr) {
        TTerminalReport::Note(std::cerr, kind.fallbackNote);
    }
    return kind.make(options.sinkValue, options.bits, error);
}

// Hears the volume the keys set while playing.
struct TVolumeKeeper : TPlayerObserver {
    /// The last volume set, -1 while none was.
    int changed = -1;
    void VolumeChanged(const TTrackTurn&, int volume) override { changed = volume; }
};

// Reads what the last run kept into kept and applies it where the command line says nothing: the
// volume, the ReplayGain mode (the environment, when it says, wins too) and the device, when it
// opens. A damaged or unreadable file is told, and the defaults apply.
void apply_kept_settings(TPlayerSettings& settings, TPlayerState& kept, TPlayOptions& options) {
    std::string problem;
    if (!settings.Load(&kept, &problem)) {
        TTerminalReport::Note(std::cerr, problem);
    }
    if (!options.volumeGiven) {
        options.volume = kept.volume;
    }
    if (options.replayGain.empty() && !kept.replayGain.empty()) {
        setenv("KESTRUNE_REPLAYGAIN", kept.replayGain.c_str(), 0);
    }
    if (options.sink.empty() && !kept.device.empty() && alsa_device_available(kept.device)) {
        options.sink = "--device";
        options.sinkValue = kept.device;
    }
}

THostSettings settings_from(const TPlayOptions& options) {
    THostSettings settings;
    settings.sortEntries = !options.noSort;
    settings.virtualPaths = options.virtualPaths;
    settings.volume = options.volume;
    settings.shuffle = options.shuffle;
    settings.loop = options.loop == "playlist" ? TLoop::kPlaylist
                    : options.loop == "track"  ? TLoop::kTrack
                                               : TLoop::kNone;
    settings.startTrack = size_t(options.startTrack);
    settings.listing = options.list;
    if (options.archiveDepth >= 0) {
        settings.archiveDepth = options.archiveDepth;
    }
    return settings;
}

// Shows every add-on's About box. Each has one button, so there is nothing to wait for: the boxes
// read their answer from /dev/null instead of the terminal, and all of them print at once.
void show_about_boxes(TAddOnLoader& loader) {
    const int terminal = dup(STDIN_FILENO);
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing >= 0) {
        dup2(nothing, STDIN_FILENO);
        close(nothing);
    }
    for (InputPlugin* plugin : loader.Plugins()) {
        plugin->About(false);
    }
    if (terminal >= 0) {
        dup2(terminal, STDIN_FILENO);
        close(terminal);
    }
}

// Adds the named paths, then lists or plays them; the player's exit status.
int run(const TPlayOptions& options, THostPlayer& player, TAddOnLoader& loader) {
    if (options.about) {
        show_about_boxes(loader);
        return 0;
    }
    for (const std::string& file : options.files) {
        if (gStop.load()) {
            break;
        }
        player.AddPath(file);
    }
    if (options.list) {
        player.ListArchives();
    } else if (!gStop.load()) {
        std::string error;
        std::unique_ptr<TAudioSink> sink = make_sink(options, !player.Playlist().empty(), error);
        if (sink == nullptr) {
            TTerminalReport::Note(std::cerr, printable_text(error));
            return 1;
        }
        // Keys only where a person types them and sees the line they act on.
        std::unique_ptr<TTerminalKeys> keys;
        if (isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1) {
            keys = std::make_unique<TTerminalKeys>(STDIN_FILENO);
            player.SetControl(keys.get());
        }
        player.PlayAll(*sink, &gStop);
        player.SetControl(nullptr);
        keys.reset();
    }
    return player.ExitStatus();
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
    if (options.version) {
        std::cout << "kestrune-play " << KESTRUNE_VERSION << "\n";
        return 0;
    }
    for (const std::string& folder : options.pluginDirs) {
        if (!std::filesystem::is_directory(folder)) {
            return bad_command_line("add-on folder " + folder + " does not exist");
        }
    }
    if (!options.namesCharset.empty()) {
        // Read by the archive translator when it decodes unmarked names; set before any add-on loads.
        setenv(kNameCharsetVariable, options.namesCharset.c_str(), 1);
    }
    if (options.archiveDepth >= 0) {
        // Read by the archive add-on when it is made: it announces archives inside archives this deep.
        setenv(kArchiveDepthVariable, std::to_string(options.archiveDepth).c_str(), 1);
    }
    // Read by the decoder add-on as each track starts. Files written by --out hold the decoded
    // samples as they are, unless a gain is asked for.
    const std::string replayGain = !options.replayGain.empty() ? options.replayGain
                                   : options.sink == "--out"   ? std::string("off")
                                                               : std::string();
    if (!replayGain.empty()) {
        setenv("KESTRUNE_REPLAYGAIN", replayGain.c_str(), 1);
    }
    if (getenv("TZ") == nullptr) {
        // The same zone, read once: without TZ every mktime (libzip calls one per zip entry) looks at
        // /etc/localtime again. Set before any thread starts.
        setenv("TZ", ":/etc/localtime", 0);
    }
    // Played on the audio device, the run starts from what the last such run kept; --out, --null,
    // --silent and --list leave the settings out, so that a scripted run gives the same result
    // everywhere.
    const bool keepsSettings =
        !options.list && !options.about && (options.sink.empty() || options.sink == "--device");
    TPlayerSettings settings(TPlayerSettings::DefaultPath("kestrune-play"));
    TPlayerState kept;
    if (keepsSettings) {
        apply_kept_settings(settings, kept, options);
    }
    install_stop_handlers();

    // The player (and its looper) outlives the add-on objects, which may post to it until they go.
    THostPlayer player;
    if (player.InitCheck() != B_OK) {
        TTerminalReport::Note(std::cerr, "cannot start the message looper");
        return 1;
    }
    TTerminalReport report(std::cout, std::cerr, isatty(STDOUT_FILENO) == 1,
                           TReportSettings{options.quiet, options.verbose});
    player.Subscribe(&report);
    TVolumeKeeper volume;
    player.Subscribe(&volume);
    player.SetSettings(settings_from(options));
    // Asked on the looper's thread while an add-on waits; it outlives the add-ons' work.
    TTerminalPasswords passwords(STDIN_FILENO, STDERR_FILENO, [] { return gStop.load(); });
    if (!options.passwordFile.empty() && !passwords.LoadFile(options.passwordFile, &error)) {
        return bad_command_line(error);
    }
    player.SetPasswordSource(&passwords);
    TAddOnLoader loader;
    if (!load_addons(options, loader)) {
        return 1;
    }
    player.SetPlugins(loader.Plugins());
    player.SetStopFlag(&gStop);
    int status;
    {
        TStopWatcher watcher(player);
        // Memory running out ends the run, not the clean-up after it.
        try {
            status = run(options, player, loader);
        } catch (const std::bad_alloc&) {
            TTerminalReport::Note(std::cerr, "out of memory");
            status = 1;
        }
    }
    player.CleanupPlugins();
    loader.UnloadAll();
    player.SetPasswordSource(nullptr);
    // Only a volume the keys changed is kept: the options given are for this run.
    if (keepsSettings && volume.changed >= 0 && volume.changed != kept.volume) {
        kept.volume = volume.changed;
        if (!settings.Save(kept, &error)) {
            TTerminalReport::Note(std::cerr, error);
        }
    }
    // A listing or a summary that did not reach its reader (a full disk, a closed output) is a
    // failure, not a success nobody saw.
    errno = 0;
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int cause = errno;
        TTerminalReport::Note(std::cerr, std::string("cannot write the output") +
                                             (cause != 0 ? std::string(": ") + std::strerror(cause) : ""));
        status = status == 0 ? 1 : status;
    }
    const int signal = gSignal.load();
    return signal != 0 ? 128 + signal : status;
}
