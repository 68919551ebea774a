#pragma once
/// kestrune-player's window: the playlist, the transport buttons, the clock, the position and the
/// volume, built on the kits. Files come from a file panel or are dropped on the window; playing
/// runs on a thread of its own through the shared player core.

#include <host/desktop/TPlayerSink.h>

#include <interface/Window.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class BButton;
class BFilePanel;
class BSlider;
class BStringView;
class InputPlugin;
class THostPlayer;
class TLineStream;

class TPlayerWindow : public BWindow {
public:
    /// What the Play button and Help → About send; a program may post them too.
    static constexpr uint32 kMsgPlay = 'play';
    static constexpr uint32 kMsgAbout = 'abou';

    /// `sink` is where the sound goes; `report` is the stream the player core writes its track
    /// lines to, which the window shows beside the tracks; `onGone` runs when the window is deleted.
    TPlayerWindow(THostPlayer& player, const std::vector<InputPlugin*>& plugins, TAudioSink& sink,
                  TLineStream& report, std::function<void()> onGone);
    ~TPlayerWindow() override;

    /// Adds files, folders or archives to the playlist (not while playing).
    void AddPaths(const std::vector<std::string>& paths);

    void MessageReceived(BMessage* message) override;
    /// Stops playing and cleans the add-ons up before the window goes.
    bool QuitRequested() override;

private:
    void Play();
    void StopPlaying();
    void ShowPlaylist();
    void SetTime(double seconds);
    void TakeReport(const std::string& line);
    std::string RowText(size_t index) const;

    THostPlayer& fPlayer;
    std::vector<InputPlugin*> fPlugins;
    TPlayerSink fSink;
    std::function<void()> fOnGone;
    std::thread fPlaying;
    std::atomic<bool> fStop{false};
    bool fIsPlaying = false;
    int fCurrent = 0;
    double fLength = 0;
    std::unique_ptr<BFilePanel> fPanel;
    std::unique_ptr<BFilePanel> fFolderPanel;
    BButton* fPlay;
    BButton* fPause;
    BButton* fStopButton;
    BButton* fOpen;
    BStringView* fTime;
    BStringView* fStatus;
    BSlider* fPosition;
    BSlider* fVolume;
    std::vector<BStringView*> fRows;
    /// What the core said about each track: how it played, or why it did not.
    std::vector<std::string> fRowStatus;
};
