// kestrune-player: the desktop player. The same add-ons and player core as kestrune-play, in a
// window on the desktop; the files named on the command line start in its playlist.

#include <host/TAddOnLoader.h>
#include <host/THostPlayer.h>
#include <host/TTerminalReport.h>
#include <host/desktop/TPlayerWindow.h>
#include <host/sink_registry.h>

#include <app/AppDefs.h>
#include <app/Message.h>
#include <app/Messenger.h>
#include <interface/Desktop.h>
#include <interface/qt/desktop_leak_suppressions.h>
#include <kernel/OS.h>

#include <atomic>
#include <csignal>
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

// The exit status once the window is gone: a quit on a signal is a clean quit, as the close box is.
int quit_status(int /*signal*/) {
    return 0;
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
    bool null = false;
    bool play = false;
    bool paused = false;
    bool about = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--null") == 0)
            null = true;
        else if (strcmp(argv[i], "--play") == 0)
            play = true;
        else if (strcmp(argv[i], "--paused") == 0)
            play = paused = true;
        else if (strcmp(argv[i], "--about") == 0)
            about = true;
        else if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
            std::cout << "Usage: kestrune-player [--null] [--play|--paused] [--about] [FILE|FOLDER...]\n"
                         "Opens the desktop player with these files, folders and archives in its playlist.\n"
                         "Each track's outcome is also printed, one line per track.\n"
                         "  --null    decode without sound\n"
                         "  --play    start playing at once\n"
                         "  --paused  start at the first track, paused (Resume plays it)\n"
                         "  --about   show every add-on's About box first\n";
            return 0;
        } else
            files.push_back(argv[i]);
    }
    // Before any thread starts, so that every thread inherits the mask.
    block_close_signals();
    if (!use_desktop()) {
        complain("no desktop to show a window on (no display can be opened, or this build has no Qt); "
                 "kestrune-play plays in a terminal");
        return 1;
    }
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

    // The same choice as kestrune-play's: the available sink of the highest priority.
    bool fellBack = false;
    const TSinkKind& kind = null ? *find_sink_kind("--null") : default_sink_kind(true, fellBack);
    std::string error;
    std::unique_ptr<TAudioSink> sink = kind.make(std::string(), std::string(), error);
    if (sink == nullptr) {
        complain(error);
        return 1;
    }

    std::promise<thread_id> gone;
    auto* window = new TPlayerWindow(player, loader.Plugins(), *sink,
                                     [&gone](thread_id thread) { gone.set_value(thread); });
    // Once shown, the window may quit and be deleted at any time: it is reached only through a
    // messenger from then on.
    const BMessenger messenger(window);
    window->AddPaths(files);
    if (about)
        messenger.SendMessage(TPlayerWindow::kMsgAbout);
    if (play) {
        BMessage start(TPlayerWindow::kMsgPlay);
        start.AddBool("paused", paused);
        messenger.SendMessage(&start);
    }
    window->Show();
    close_on_signals(messenger);
    // The window cleans the add-ons up when it closes; only then may they be unloaded. Its thread
    // ends only after the window and its real window are deleted.
    const thread_id windowThread = gone.get_future().get();
    status_t exitValue = B_OK;
    wait_for_thread(windowThread, &exitValue);
    loader.UnloadAll();
    // Qt goes on its own thread before the process tears down its globals.
    quit_desktop();
    return quit_status(gSignal.load());
}
