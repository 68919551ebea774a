// kestrune-player: the desktop player. The same add-ons and player core as kestrune-play, in a
// window on the desktop; the files named on the command line start in its playlist, or without any
// the playlist it had when it last closed. It keeps its settings in the user's settings folder.

#include <host/TAddOnLoader.h>
#include <host/THostPlayer.h>
#include <host/TPlayerSettings.h>
#include <host/TPlayerTexts.h>
#include <host/TTerminalReport.h>
#include <host/desktop/TPlayerWindow.h>
#include <host/desktop/player_options.h>
#include <host/media_module.h>
#include <host/sink_registry.h>

#include <app/AppDefs.h>
#include <app/Message.h>
#include <app/Messenger.h>
#include <interface/Desktop.h>
#include <interface/qt/desktop_leak_suppressions.h>
#include <kernel/OS.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <iostream>
#include <limits.h>
#include <memory>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

// The program's own messages, before its window shows or instead of it.
void complain(const std::string& text) {
    std::cerr << "kestrune-player: " << text << "\n";
}

// The signal that closed the window, 0 when the user did.
std::atomic<int> gSignal{0};

// Ctrl-C and a polite kill close the window as its close box does, so the add-ons clean up their
// work folders. The signals are blocked in every thread and taken here, outside any handler.
void close_on_signals(const BMessenger& window) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    std::thread([signals, window]() {
        int taken = 0;
        while (sigwait(&signals, &taken) == 0) {
            int none = 0;
            gSignal.compare_exchange_strong(none, taken);
            BMessage quit(B_QUIT_REQUESTED);
            window.SendMessage(&quit);
        }
    }).detach();
}

// The exit status once the window is gone: 0 when the user closed it, 128 + the signal when a
// signal did (after the same clean-up), as kestrune-play tells it.
int quit_status(int signal) {
    return signal != 0 ? 128 + signal : 0;
}

void block_close_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    TDesktopOptions options;
    std::string error;
    if (!parse_desktop_options(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::cerr << "kestrune-player: " << error << "\nTry 'kestrune-player --help'.\n";
        return 2;
    }
    if (options.help) {
        std::cout << desktop_usage();
        return 0;
    }
    if (options.version) {
        std::cout << "kestrune-player " << KESTRUNE_VERSION << "\n";
        return 0;
    }
    // Before any thread starts, so that every thread inherits the mask.
    block_close_signals();
    if (!use_desktop()) {
        complain("no desktop to show a window on (no display can be opened, or this build has no Qt); "
                 "kestrune-play plays in a terminal");
        return 1;
    }
    // What the last run kept; the command line wins over it. A damaged file is told once, here and
    // on the status line, and replaced by this run's settings when the window closes.
    TPlayerSettings settings(TPlayerSettings::DefaultPath("kestrune-player"));
    TPlayerState state;
    std::string settingsProblem;
    if (!settings.Load(&state, &settingsProblem))
        std::cerr << "kestrune-player: " << settingsProblem << "\n";
    if (options.volume >= 0)
        state.volume = options.volume;
    // Read by the decoder add-on as each track starts; the environment, when it says, wins.
    if (!state.replayGain.empty())
        setenv("KESTRUNE_REPLAYGAIN", state.replayGain.c_str(), 0);
    const bool restore = options.files.empty();
    const std::vector<std::string> files = restore ? state.playlist : options.files;

    TPlayerTexts texts;
    texts.SetLanguage(TPlayerTexts::DefaultFolder(), TPlayerTexts::PreferredLanguages());

    THostPlayer player;
    if (player.InitCheck() != B_OK) {
        complain("cannot start the message looper");
        return 1;
    }
    // Each track's line goes to the standard output, and the notes and failures to the error
    // output, as kestrune-play prints them without a terminal; the window shows them as well.
    TReportSettings reportSettings;
    reportSettings.summary = false;
    TTerminalReport report(std::cout, std::cerr, false, reportSettings);
    player.Subscribe(&report);
    TAddOnLoader loader;
    std::vector<std::string> loadErrors;
    std::string folder = TAddOnLoader::DefaultFolder();
    if (!folder.empty() && std::filesystem::is_directory(folder))
        loader.LoadFolder(folder, loadErrors);
    for (const std::string& message : loadErrors)
        complain(message);
    player.SetPlugins(loader.Plugins());

    // --null, else the device named here, else the device kept (when it opens), else the same
    // choice as kestrune-play's: the available sink of the highest priority.
    bool fellBack = false;
    const TSinkKind* kind = nullptr;
    std::string device;
    if (options.null) {
        kind = find_sink_kind("--null");
    } else if (!options.device.empty() || (!state.device.empty() && alsa_device_available(state.device))) {
        kind = find_sink_kind("--device");
        device = !options.device.empty() ? options.device : state.device;
    } else {
        kind = &default_sink_kind(true, fellBack);
    }
    std::unique_ptr<TAudioSink> sink = kind->make(device, std::string(), error);
    if (sink == nullptr) {
        complain(error);
        return 1;
    }

    std::promise<thread_id> gone;
    auto* window = new TPlayerWindow(player, loader.Plugins(), *sink, texts, state,
                                     [&gone](thread_id thread) { gone.set_value(thread); });
    // Once shown, the window may quit and be deleted at any time: it is reached only through a
    // messenger from then on.
    const BMessenger messenger(window);
    window->AddPaths(files);
    if (restore)
        window->ResumeFromState();
    if (!settingsProblem.empty())
        window->PostNote(texts.Format("Status.SettingsProblem", {settingsProblem}));
    if (options.about)
        messenger.SendMessage(TPlayerWindow::kMsgAbout);
    if (options.play) {
        BMessage start(TPlayerWindow::kMsgPlay);
        start.AddBool("paused", options.paused);
        messenger.SendMessage(&start);
    }
    window->Show();
    close_on_signals(messenger);
    // The window cleans the add-ons up when it closes; only then may they be unloaded. Its thread
    // ends only after the window and its real window are deleted. It has left its state behind for
    // the next start.
    const thread_id windowThread = gone.get_future().get();
    status_t exitValue = B_OK;
    wait_for_thread(windowThread, &exitValue);
    loader.UnloadAll();
    if (!settings.Save(state, &error))
        std::cerr << "kestrune-player: " << error << "\n";
    // Qt goes on its own thread before the process tears down its globals.
    quit_desktop();
    return quit_status(gSignal.load());
}
