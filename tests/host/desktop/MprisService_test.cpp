// The desktop player's media player service, loaded as the player loads it and asked through a
// private session bus by the clients a desktop uses (busctl, dbus-send). The player behind it is a
// recording target.

#include <host/desktop/TMprisTarget.h>

#include <tests/support/ScopedTempFolder.h>
#include <tests/support/run_program.h>

#include <interface/Desktop.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What the service asked of the player, one word per call.
class TRecordingTarget : public TMprisTarget {
public:
    // Returns a copy made under the lock, so a test can go through the list while the service's
    // side is still adding to it.
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(fLock);
        return fCalls;
    }

    void Play() override { Record("Play"); }
    void Pause() override { Record("Pause"); }
    void PlayPause() override { Record("PlayPause"); }
    void Stop() override { Record("Stop"); }
    void Next() override { Record("Next"); }
    void Previous() override { Record("Previous"); }
    void Seek(int64 offset) override { Record("Seek " + std::to_string(offset)); }
    // The track is the number that ends the object path the client sent:
    // "/org/kestrune/Player/Track/2" is recorded as "SetPosition 2 ...".
    void SetPosition(long track, int64 position) override {
        Record("SetPosition " + std::to_string(track) + " " + std::to_string(position));
    }
    // Recorded as a whole percentage. Adding 0.5 rounds before int() cuts off the fraction, since
    // a product such as 0.29 * 100 falls just below 29 in floating point.
    void SetVolume(double volume) override { Record("SetVolume " + std::to_string(int(volume * 100 + 0.5))); }
    void Open(const std::string& path) override { Record("Open " + path); }
    void Quit() override { Record("Quit"); }

private:
    // Every override ends here, so fCalls keeps the order in which the calls arrived.
    void Record(const std::string& call) {
        std::lock_guard<std::mutex> lock(fLock);
        fCalls.push_back(call);
    }
    std::mutex fLock;
    std::vector<std::string> fCalls;
};

// A session bus of the test's own, as dbus-run-session starts one, and the service on it.
class MprisService : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. Each early return leaves sService null, which
    // SetUp turns into a skip.
    static void SetUpTestSuite() {
        if (access("/usr/bin/dbus-daemon", X_OK) != 0 || access("/usr/bin/busctl", X_OK) != 0 ||
            access("/usr/bin/dbus-send", X_OK) != 0)
            return;
        sBusFolder = new ScopedTempFolder();
        const std::string out = *sBusFolder / "bus";
        // With --fork the shell returns while the daemon runs on. Its address and process id go to
        // a file, one per line, and are read back in that order.
        auto [status, ignored] =
            run({"/bin/sh", "-c",
                 "/usr/bin/dbus-daemon --session --fork --print-address=1 --print-pid=1 > '" + out + "'"});
        std::ifstream lines(out);
        std::string address, pid;
        if (status != 0 || !std::getline(lines, address) || !std::getline(lines, pid))
            return;
        // Kept before the later steps that can end the set-up, so that TearDownTestSuite can stop
        // the daemon even when no service was opened.
        sBusPid = std::stoi(pid);
        // Set before the service is opened, and inherited by the clients started later, so that
        // both sides meet on this bus and not on the one of the user's own session.
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        // The service lives on the desktop's thread; the offscreen platform needs no display.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (!use_desktop())
            return;
        // RTLD_NOW makes a missing symbol fail here, with a message from dlerror, rather than at
        // some later call. The handle is not kept: the module stays loaded, as the service's code
        // has to outlive the deletion of sService.
        void* module = dlopen(KESTRUNE_MPRIS_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        auto open = reinterpret_cast<open_mpris_service_func>(dlsym(module, kOpenMprisServiceSymbol));
        ASSERT_NE(open, nullptr);
        // The target comes first because the service is opened with a pointer to it; it has to
        // exist for as long as the service can call it.
        sTarget = new TRecordingTarget();
        std::string error;
        sService = open(sTarget, &error);
        ASSERT_NE(sService, nullptr) << error;
    }

    // The order matters: the service goes while its bus is still running, then the daemon is
    // stopped, then the folder is removed.
    static void TearDownTestSuite() {
        delete sService;
        sService = nullptr;
        // The check keeps the initial -1 away from kill, which would take it as every process the
        // user may signal.
        if (sBusPid > 0)
            kill(sBusPid, SIGTERM);
        delete sBusFolder;
        sBusFolder = nullptr;
    }

    void SetUp() override {
        if (sService == nullptr)
            GTEST_SKIP() << "no dbus-daemon, busctl or dbus-send, or no desktop";
    }

    // Gives the exit status and the output. --user selects the session bus, whose address busctl
    // takes from the environment set above.
    static std::pair<int, std::string> Busctl(std::vector<std::string> args) {
        args.insert(args.begin(), {"/usr/bin/busctl", "--user"});
        return run(args);
    }

    // The text is as busctl prints it: the type's signature, the value and a line end, for example
    // "d 0.75\n". A failure is noted without ending the test.
    static std::string Property(const char* interface, const char* name) {
        auto [status, out] = Busctl(
            {"get-property", "org.mpris.MediaPlayer2.kestrune", "/org/mpris/MediaPlayer2", interface, name});
        EXPECT_EQ(status, 0) << name;
        return out;
    }

    // args holds the D-Bus signature first and then one string per value, such as {"x",
    // "-5000000"}; it stays empty for a method without parameters.
    static void Call(const char* method, std::vector<std::string> args = {}) {
        // "--": a negative offset is a value, not an option.
        std::vector<std::string> command = {"call",
                                            "--",
                                            "org.mpris.MediaPlayer2.kestrune",
                                            "/org/mpris/MediaPlayer2",
                                            "org.mpris.MediaPlayer2.Player",
                                            method};
        command.insert(command.end(), args.begin(), args.end());
        auto [status, out] = Busctl(command);
        EXPECT_EQ(status, 0) << method << ": " << out;
    }

    // Shared by all tests of the suite, so the state last given to Update and the recorded calls
    // carry over from one test to the next.
    static inline ScopedTempFolder* sBusFolder = nullptr;
    static inline int sBusPid = -1;
    static inline TRecordingTarget* sTarget = nullptr;
    static inline TMprisService* sService = nullptr;
};

constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

// A track 2.5 seconds long, one second in, since times are in microseconds. Its number, 2, is what
// the track's object path has to end in.
TMprisState playing_state() {
    TMprisState state;
    state.status = "Playing";
    state.track = 2;
    state.title = "Middle C";
    state.artist = "Kestrune";
    state.album = "Sample Album";
    state.artUrl = "file:///tmp/cover.png";
    state.lengthMicros = 2500000;
    state.positionMicros = 1000000;
    state.volume = 0.75;
    state.canGoNext = state.canGoPrevious = state.canPlay = state.canPause = state.canSeek = true;
    return state;
}

TEST_F(MprisService, TheDesktopFindsThePlayerAndReadsItsState) {
    EXPECT_EQ(sService->BusName(), "org.mpris.MediaPlayer2.kestrune");
    // A default state comes first, so that the "Playing" read further down can only come from the
    // second Update.
    sService->Update(TMprisState());
    EXPECT_EQ(Property(kPlayer, "PlaybackStatus"), "s \"Stopped\"\n");
    EXPECT_EQ(Property("org.mpris.MediaPlayer2", "Identity"), "s \"Kestrune Player\"\n");
    EXPECT_EQ(Property("org.mpris.MediaPlayer2", "DesktopEntry"), "s \"kestrune-player\"\n");

    sService->Update(playing_state());
    EXPECT_EQ(Property(kPlayer, "PlaybackStatus"), "s \"Playing\"\n");
    EXPECT_EQ(Property(kPlayer, "Volume"), "d 0.75\n");
    EXPECT_EQ(Property(kPlayer, "Position"), "x 1000000\n");
    EXPECT_EQ(Property(kPlayer, "CanGoNext"), "b true\n");

    // Metadata as a sound menu reads it, through dbus-send.
    auto [status, metadata] =
        run({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.kestrune",
             "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
             "string:org.mpris.MediaPlayer2.Player", "string:Metadata"});
    ASSERT_EQ(status, 0);
    // Looking for fragments leaves the order of the entries and dbus-send's spacing open.
    for (const char* field :
         {"\"mpris:trackid\"", "object path \"/org/kestrune/Player/Track/2\"", "\"xesam:title\"",
          "string \"Middle C\"", "\"xesam:artist\"", "string \"Kestrune\"", "\"xesam:album\"",
          "string \"Sample Album\"", "\"mpris:length\"", "int64 2500000", "\"mpris:artUrl\"",
          "string \"file:///tmp/cover.png\""})
        EXPECT_NE(metadata.find(field), std::string::npos) << field << " missing in\n" << metadata;
}

TEST_F(MprisService, TheDesktopSteersThePlayer) {
    sService->Update(playing_state());
    // The target may already hold calls from another test, so only those recorded after this point
    // are compared.
    const size_t before = sTarget->Calls().size();
    Call("Next");
    Call("Previous");
    Call("PlayPause");
    Call("Pause");
    Call("Play");
    Call("Stop");
    Call("Seek", {"x", "-5000000"});
    // "ox" is an object path followed by a signed 64-bit integer, here 1.5 seconds in
    // microseconds.
    Call("SetPosition", {"ox", "/org/kestrune/Player/Track/2", "1500000"});
    // A position for a track that is no longer current is ignored.
    Call("SetPosition", {"ox", "/org/kestrune/Player/Track/1", "1500000"});
    // The target gets a plain path: the scheme is dropped and %20 becomes a space.
    Call("OpenUri", {"s", "file:///music/album%20two.zip"});
    // Volume is a property, not a method, so it goes through set-property; 0.4 arrives as
    // "SetVolume 40".
    auto [set, setOut] = Busctl({"set-property", "org.mpris.MediaPlayer2.kestrune", "/org/mpris/MediaPlayer2",
                                 kPlayer, "Volume", "d", "0.4"});
    EXPECT_EQ(set, 0) << setOut;
    const std::vector<std::string> calls = sTarget->Calls();
    // Eleven requests leave ten calls, in the order sent, as the position for track 1 is dropped.
    // Nothing waits here, so each call has to be recorded by the time its busctl returns.
    EXPECT_EQ(
        std::vector<std::string>(calls.begin() + long(before), calls.end()),
        (std::vector<std::string>{"Next", "Previous", "PlayPause", "Pause", "Play", "Stop", "Seek -5000000",
                                  "SetPosition 2 1500000", "Open /music/album two.zip", "SetVolume 40"}));
}

TEST_F(MprisService, ReadOnlyPropertiesAndUnknownNamesAreRefused) {
    // An error reply from the service shows as a non-zero exit status of busctl; its output only
    // serves the failure message.
    auto [status, out] = Busctl({"set-property", "org.mpris.MediaPlayer2.kestrune", "/org/mpris/MediaPlayer2",
                                 kPlayer, "PlaybackStatus", "s", "Playing"});
    EXPECT_NE(status, 0) << out;
    auto [unknown, unknownOut] = Busctl({"get-property", "org.mpris.MediaPlayer2.kestrune",
                                         "/org/mpris/MediaPlayer2", kPlayer, "NoSuchProperty"});
    EXPECT_NE(unknown, 0) << unknownOut;
    auto [method, methodOut] = Busctl(
        {"call", "org.mpris.MediaPlayer2.kestrune", "/org/mpris/MediaPlayer2", kPlayer, "NoSuchMethod"});
    EXPECT_NE(method, 0) << methodOut;
    // The interfaces describe themselves, so that generic clients can list them.
    auto [introspected, xml] =
        Busctl({"introspect", "org.mpris.MediaPlayer2.kestrune", "/org/mpris/MediaPlayer2"});
    EXPECT_EQ(introspected, 0);
    // Despite the variable's name this is busctl's table, in which a member's name is printed with
    // a leading dot.
    EXPECT_NE(xml.find(".PlayPause"), std::string::npos) << xml;
}

} // namespace
