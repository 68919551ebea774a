#pragma once
/// TMprisBridge: kestrune-player on the session bus. It loads the media player service module,
/// hears the core's events as an observer and shows them to the bus as the service's state, and
/// passes what the bus asks for (play, next, seek, volume...) to the window as its own messages.

#include <host/TPlayerObserver.h>
#include <host/desktop/TMprisTarget.h>

#include <app/Messenger.h>

#include <mutex>
#include <string>

class TMprisBridge : public TMprisTarget, public TPlayerObserver {
public:
    /// Joins the bus for the window behind `window`; Joined() tells whether it could.
    explicit TMprisBridge(const BMessenger& window);
    /// Leaves the bus.
    ~TMprisBridge() override;
    TMprisBridge(const TMprisBridge&) = delete;
    TMprisBridge& operator=(const TMprisBridge&) = delete;

    /// Whether the service is on the bus; Problem() says why not.
    bool Joined() const { return fService != nullptr; }
    const std::string& Problem() const { return fProblem; }

    /// The window's volume slider moved (0 to 100), playing or not.
    void WindowVolume(int volume);
    /// The playlist now has count tracks.
    void PlaylistSize(size_t count);
    /// Playing stopped: nothing is current any more.
    void Stopped();

    // TMprisTarget: posted to the window.
    void Play() override;
    void Pause() override;
    void PlayPause() override;
    void Stop() override;
    void Next() override;
    void Previous() override;
    void Seek(int64 offsetMicros) override;
    void SetPosition(long track, int64 positionMicros) override;
    void SetVolume(double volume) override;
    void Open(const std::string& path) override;
    void Quit() override;

    // TPlayerObserver, on the playing thread.
    void TrackStarted(const TTrackStart& start) override;
    void TrackTime(const TTrackTurn& turn, int64 frames, double seconds) override;
    void TrackPaused(const TTrackTurn& turn, bool paused) override;
    void VolumeChanged(const TTrackTurn& turn, int volume) override;

private:
    /// Hands the state to the service (with the lock held).
    void Publish();
    void Post(uint32 what);

    BMessenger fWindow;
    void* fModule = nullptr;
    TMprisService* fService = nullptr;
    std::string fProblem;
    std::mutex fLock;
    TMprisState fState;
    size_t fCount = 0;
    /// The position last handed to the service.
    int64 fPublishedMicros = 0;
};
