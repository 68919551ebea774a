/*
 * Carries the player's state out to a bus service loaded from a module, and the service's requests
 * back as messages to the window. Player reports change fState under fLock and then publish it.
 * Requests such as Play or Seek read fState at most; it changes when the player reports what it
 * did. If the module or its service cannot be had, fProblem tells why where the constructor finds
 * the fault, and reports go on updating fState.
 */
#include <host/desktop/TMprisBridge.h>

#include <host/desktop/TPlayerWindow.h>
#include <host/program_folder.h>

#include <app/AppDefs.h>
#include <app/Message.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <dlfcn.h>

namespace {

constexpr double kMicros = 1e6;
// A jump of the clock by more than this (or back) is a seek, not the track playing on.
constexpr int64 kSeekJump = 2 * 1000000;
// Counted in playing time, a quarter of a second, not by the clock.
constexpr int64 kPublishEvery = 250000;

// A file's path as the file URL the bus hands out (mpris:artUrl), every byte outside the unreserved
// characters and "/" percent-encoded.
std::string file_url(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        // Made unsigned because isalnum takes no negative values and the shift below needs 0 to
        // 255. A space becomes %20, and each byte of a UTF-8 character is encoded by itself.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 15];
        }
    }
    return url;
}

} // namespace

TMprisBridge::TMprisBridge(const BMessenger& window) : fWindow(window) {
    const std::string bin = program_folder();
    const std::string path = bin + "/../lib/kestrune/" + kMprisModuleName;
    // RTLD_NOW resolves the module's functions here, so a missing one is reported as a load
    // failure instead of ending the program at a later call. With no program folder nothing is
    // loaded.
    fModule = bin.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (fModule == nullptr) {
        const char* why = dlerror();
        fProblem = "cannot load " + path + ": " + (why != nullptr ? why : "no program folder");
        return;
    }
    auto open = reinterpret_cast<open_mpris_service_func>(dlsym(fModule, kOpenMprisServiceSymbol));
    if (open == nullptr) {
        fProblem = path + " has no " + kOpenMprisServiceSymbol;
        return;
    }
    fService = open(this, &fProblem);
}

TMprisBridge::~TMprisBridge() {
    // The module stays loaded: the bus library it brought keeps a thread of its own until the
    // process ends, as the desktop module's toolkit does.
    delete fService;
}

// Callers hold fLock, so the service is handed a state no other thread is changing.
void TMprisBridge::Publish() {
    if (fService != nullptr)
        fService->Update(fState);
}

void TMprisBridge::Post(uint32 what) {
    BMessage message(what);
    fWindow.SendMessage(&message);
}

void TMprisBridge::WindowVolume(int volume) {
    std::lock_guard<std::mutex> lock(fLock);
    // The window counts from 0 to 100, the service from 0 to 1: 40 becomes 0.4.
    fState.volume = volume / 100.0;
    Publish();
}

void TMprisBridge::PlaylistSize(size_t count) {
    std::lock_guard<std::mutex> lock(fLock);
    fCount = count;
    // With a track under way canPlay is already true and must stay so even if the list is emptied;
    // Stopped then works it out from fCount.
    if (fState.status == "Stopped")
        fState.canPlay = count > 0;
    Publish();
}

void TMprisBridge::Stopped() {
    std::lock_guard<std::mutex> lock(fLock);
    // The volume outlives the track, so it is carried across the reset of everything else.
    const double volume = fState.volume;
    fState = TMprisState();
    fState.volume = volume;
    fState.canPlay = fCount > 0;
    Publish();
}

// Pausing and going on are the same kMsgPause, so the status decides whether to post it. Play
// while already playing posts nothing; otherwise it would send the very message Pause does.
void TMprisBridge::Play() {
    std::lock_guard<std::mutex> lock(fLock);
    if (fState.status == "Stopped")
        Post(TPlayerWindow::kMsgPlay);
    else if (fState.status == "Paused")
        Post(TPlayerWindow::kMsgPause);
}

void TMprisBridge::Pause() {
    std::lock_guard<std::mutex> lock(fLock);
    if (fState.status == "Playing")
        Post(TPlayerWindow::kMsgPause);
}

void TMprisBridge::PlayPause() {
    std::lock_guard<std::mutex> lock(fLock);
    Post(fState.status == "Stopped" ? TPlayerWindow::kMsgPlay : TPlayerWindow::kMsgPause);
}

void TMprisBridge::Stop() {
    Post(TPlayerWindow::kMsgStop);
}

void TMprisBridge::Next() {
    Post(TPlayerWindow::kMsgNext);
}

void TMprisBridge::Previous() {
    Post(TPlayerWindow::kMsgPrevious);
}

void TMprisBridge::Seek(int64 offsetMicros) {
    std::lock_guard<std::mutex> lock(fLock);
    if (fState.track < 0)
        return;
    // At 100 s of a 180 s track, an offset of -120 s gives 0 and one of +90 s gives 190 s, which
    // asks for the next track. With an unknown length, 0, the target is passed on as it is.
    const int64 target = std::max<int64>(0, fState.positionMicros + offsetMicros);
    // Past the end is the next track, as the interface says.
    if (fState.lengthMicros > 0 && target >= fState.lengthMicros) {
        Post(TPlayerWindow::kMsgNext);
        return;
    }
    BMessage seek(TPlayerWindow::kMsgSeekTo);
    seek.AddDouble("seconds", double(target) / kMicros);
    fWindow.SendMessage(&seek);
}

void TMprisBridge::SetPosition(long track, int64 positionMicros) {
    std::lock_guard<std::mutex> lock(fLock);
    // A request naming another track is ignored, as the track may have changed since it was made.
    // Unlike Seek, a position past the end is ignored too and does not go on to the next track.
    if (track != fState.track || (fState.lengthMicros > 0 && positionMicros > fState.lengthMicros))
        return;
    BMessage seek(TPlayerWindow::kMsgSeekTo);
    seek.AddDouble("seconds", double(positionMicros) / kMicros);
    fWindow.SendMessage(&seek);
}

void TMprisBridge::SetVolume(double volume) {
    BMessage message(TPlayerWindow::kMsgSetVolume);
    // Clamped first, then rounded to a whole percent: 0.456 becomes 46 and 1.5 becomes 100.
    message.AddInt32("volume", int32(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
    fWindow.SendMessage(&message);
}

void TMprisBridge::Open(const std::string& path) {
    BMessage message(TPlayerWindow::kMsgAddPaths);
    message.AddString("path", path.c_str());
    fWindow.SendMessage(&message);
}

void TMprisBridge::Quit() {
    Post(B_QUIT_REQUESTED);
}

void TMprisBridge::TrackStarted(const TTrackStart& start) {
    std::lock_guard<std::mutex> lock(fLock);
    fState.status = "Playing";
    fState.track = long(start.turn.track);
    fState.title = start.title;
    fState.artUrl = start.cover.empty() ? std::string() : file_url(start.cover);
    // 441000 frames at 44100 a second are 10 s, or 10000000. An unknown count or rate gives 0,
    // which turns canSeek off and disables the end tests in Seek and SetPosition.
    fState.lengthMicros = start.info.frameCount > 0 && start.info.sampleRate > 0
                              ? int64(double(start.info.frameCount) / start.info.sampleRate * kMicros)
                              : 0;
    fState.positionMicros = 0;
    fPublishedMicros = 0;
    // Positions count from 0: in a list of 3, position 2 has no next and position 0 no previous.
    fState.canGoNext = start.turn.position + 1 < start.turn.count;
    fState.canGoPrevious = start.turn.position > 0;
    fState.canPlay = fState.canPause = true;
    fState.canSeek = fState.lengthMicros > 0;
    Publish();
}

void TMprisBridge::TrackTime(const TTrackTurn& turn, int64, double seconds) {
    std::lock_guard<std::mutex> lock(fLock);
    // A late report from a track that is no longer the current one must not move the new one's
    // position.
    if (long(turn.track) != fState.track)
        return;
    const int64 position = int64(seconds * kMicros);
    // After 10 s, a report of 10.5 s is the track playing on; 12.5 s or 9.9 s is a jump.
    const bool jumped = position < fState.positionMicros || position - fState.positionMicros > kSeekJump;
    // Stored at every report, published or not, so that Seek reckons from the latest position.
    fState.positionMicros = position;
    // The bus asks for the position when it wants it; a few snapshots a second keep it fresh.
    if (!jumped && position - fPublishedMicros < kPublishEvery)
        return;
    fPublishedMicros = position;
    Publish();
    // Sent after Publish, so the service already holds the new position when it announces the
    // jump.
    if (jumped && fService != nullptr)
        fService->Seeked(position);
}

void TMprisBridge::TrackPaused(const TTrackTurn&, bool paused) {
    std::lock_guard<std::mutex> lock(fLock);
    fState.status = paused ? "Paused" : "Playing";
    Publish();
}

void TMprisBridge::VolumeChanged(const TTrackTurn&, int volume) {
    std::lock_guard<std::mutex> lock(fLock);
    fState.volume = volume / 100.0;
    Publish();
}
