#pragma once
/// kestrune-player's window: the playlist, the transport buttons, the clock, the position and the
/// volume, built on the kits. Files come from a file panel or are dropped on the window; playing
/// runs on a thread of its own through the shared player core, which the buttons and sliders steer
/// through the same control the terminal keys use, and which tells the window about each track.

#include <host/TPlayerObserver.h>
#include <host/desktop/TRequestQueue.h>

#include <interface/Window.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class BButton;
class BFilePanel;
class BSlider;
class BStringView;
class InputPlugin;
class TAudioSink;
class THostPlayer;
class TLineStream;

class TPlayerWindow : public BWindow, private TPlayerObserver {
public:
    /// What the buttons and Help → About send; a program may post them too. kMsgPlay may carry
    /// "paused" (bool): start paused.
    static constexpr uint32 kMsgPlay = 'play';
    static constexpr uint32 kMsgPause = 'paus';
    static constexpr uint32 kMsgNext = 'next';
    static constexpr uint32 kMsgPrevious = 'prev';
    static constexpr uint32 kMsgStop = 'stop';
    static constexpr uint32 kMsgAbout = 'abou';

    /// `sink` is where the sound goes; `notes` is the stream the player core writes its notes and
    /// failures to, whose last line the window shows; `onGone` runs when the window is deleted.
    TPlayerWindow(THostPlayer& player, const std::vector<InputPlugin*>& plugins, TAudioSink& sink,
                  TLineStream& notes, std::function<void()> onGone);
    ~TPlayerWindow() override;

    /// Adds files, folders or archives to the playlist (not while playing).
    void AddPaths(const std::vector<std::string>& paths);

    void MessageReceived(BMessage* message) override;
    /// Stops playing and cleans the add-ons up before the window goes.
    bool QuitRequested() override;

private:
    /// What a row shows besides its name.
    struct TRow {
        BStringView* view = nullptr;
        /// The track's length in seconds, 0 while unknown.
        double length = 0;
        /// How its last turn went, empty before it had one.
        std::string status;
    };

    // TPlayerObserver, on the playing thread: each posts to the window.
    void TrackStarted(size_t track, const PlayerInfoStruct& info) override;
    void TrackTime(size_t track, double seconds) override;
    void TrackPaused(size_t track, bool paused) override;
    void TrackEnded(const TTrackResult& result) override;

    /// paused: the first track that plays starts paused.
    void Play(bool paused);
    void StopPlaying();
    void ShowPlaylist();
    void ShowRow(size_t index);
    void SetTime(double seconds);
    std::string RowText(size_t index) const;

    THostPlayer& fPlayer;
    std::vector<InputPlugin*> fPlugins;
    TAudioSink& fSink;
    std::function<void()> fOnGone;
    TRequestQueue fRequests;
    std::thread fPlaying;
    std::atomic<bool> fStop{false};
    bool fIsPlaying = false;
    /// The playlist index of the track playing, -1 for none.
    long fCurrent = -1;
    double fLength = 0;
    /// The time last posted to the window, kept by the playing thread to post a few a second.
    double fPostedTime = -1;
    std::unique_ptr<BFilePanel> fPanel;
    std::unique_ptr<BFilePanel> fFolderPanel;
    BButton* fOpen;
    BButton* fPlay;
    BButton* fPause;
    BButton* fStopButton;
    BButton* fPrevious;
    BButton* fNext;
    BStringView* fTime;
    BStringView* fStatus;
    BSlider* fPosition;
    BSlider* fVolume;
    std::vector<TRow> fRows;
};
