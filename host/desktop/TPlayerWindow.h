#pragma once
/// kestrune-player's window: the playlist (a column list: number, title, artist, album, length, how
/// its last turn went, where it comes from), the transport buttons (with the desktop's media icons), the time
/// played and left beside the seek bar, and the volume, built on the kits; the playlist takes the room a
/// resize gives. Files come from a file panel or are dropped on the window; playing runs on a thread of its
/// own through the shared player core, which the buttons and sliders steer through the same control the
/// terminal keys use. The window is one of the core's observers: it hears each track's start, time and
/// outcome, the failures and the add-ons' notes as events. Files added while a track plays are added by the
/// playing thread (the core's add-ons take one caller at a time); rows removed or moved while it plays change
/// the core's play order there too. The playlist can be saved as an m3u8 file (host/playlist_file.h). Its
/// texts come from the language tables (TPlayerTexts); it starts from the state the player kept (volume,
/// place, last folder, where the restored playlist was) and leaves its own there when it closes. On a desktop
/// with a session bus it also serves the media player interfaces (TMprisBridge). Beside the list it shows the
/// playing track's cover (a TCoverView, kCoverSlot); an encrypted archive's password is asked in a dialog
/// (TDesktopPasswords).

#include <host/TPlayerObserver.h>
#include <host/desktop/TRequestQueue.h>

#include <interface/Window.h>

#include <host/TPlaylist.h>
#include <host/playlist_file.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BBitmap;
class BButton;
class BColumnListView;
class BFilePanel;
class BSlider;
class BStringView;
class InputPlugin;
class TAudioSink;
class TCoverView;
class TDesktopPasswords;
class THostPlayer;
class TMprisBridge;
class TPlayerTexts;
struct TPlayerState;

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
    /// To double "seconds" into the track playing.
    static constexpr uint32 kMsgSeekTo = 'skto';
    /// To int32 "volume", 0 to 100.
    static constexpr uint32 kMsgSetVolume = 'stvl';
    /// Adds the strings "path" to the playlist.
    static constexpr uint32 kMsgAddPaths = 'adds';
    /// Plays from the playlist's int32 "index" on (what a double click on a row sends); a run that
    /// plays is stopped first.
    static constexpr uint32 kMsgPlayRow = 'plrw';
    /// The selected row: out of the playlist, one place up, one place down; every row out.
    static constexpr uint32 kMsgRemoveRow = 'rmrw';
    static constexpr uint32 kMsgMoveUp = 'mvup';
    static constexpr uint32 kMsgMoveDown = 'mvdn';
    static constexpr uint32 kMsgClear = 'clrl';
    /// Asks where to save the playlist (a file panel); with the string "path", saves it there.
    static constexpr uint32 kMsgSavePlaylist = 'svpl';
    /// The name of the view beside the list that shows the playing track's cover (a TCoverView).
    static constexpr const char* kCoverSlot = "cover";

    /// `sink` is where the sound goes; `texts` what it says; `state` what it starts from and where it
    /// leaves its own when it closes (both outlive the window). The window hears the core's events
    /// until it closes. `onGone` runs as the window is deleted, on its thread, with that thread's id:
    /// the thread ends once the window is wholly gone.
    TPlayerWindow(THostPlayer& player, const std::vector<InputPlugin*>& plugins, TAudioSink& sink,
                  const TPlayerTexts& texts, TPlayerState& state, std::function<void(thread_id)> onGone);
    ~TPlayerWindow() override;

    /// Adds files, folders or archives to the playlist, also while playing.
    void AddPaths(const std::vector<std::string>& paths);
    /// The playlist was restored from the state: Play starts at its place there.
    void ResumeFromState();
    /// Shows text on the status line, from any thread.
    void PostNote(const std::string& text);

    void MessageReceived(BMessage* message) override;
    /// Stops playing and cleans the add-ons up before the window goes.
    bool QuitRequested() override;

private:
    /// A row of the list: the core's track it shows, and what it shows besides what that track says of
    /// itself.
    struct TRow {
        /// The track's index in the core's playlist (and in fTracks).
        size_t track = 0;
        /// The track's length in seconds, 0 while unknown.
        double length = 0;
        /// The title its add-on gave, empty while unknown.
        std::string title;
        /// How its last turn went, empty before it had one; why, when it failed or was skipped.
        std::string status;
        std::string cause;
    };

    // TPlayerObserver, on the thread that adds or plays: each posts to the window.
    void PathFailed(const std::string& path, const TFailure& failure, TTrackOutcome outcome) override;
    void ListingFailed(const std::string& archive, const TFailure& failure, TTrackOutcome outcome) override;
    void AddOnNote(const std::string& name, const std::string& reason) override;
    void AlbumNote(const std::string& name, const std::string& note) override;
    void StartRefused(size_t start, size_t count) override;
    void TracksAdded(size_t first, const std::vector<TTrack>& tracks) override;
    void TrackStarted(const TTrackStart& start) override;
    void TrackTime(const TTrackTurn& turn, int64 frames, double seconds) override;
    void TrackPaused(const TTrackTurn& turn, bool paused) override;
    void TrackEnded(const TTrackResult& result) override;
    void RunFailed(const TFailure& failure) override;
    void Summary(const TPlaySummary& summary) override;
    /// How a track's turn went, in the window's language.
    std::string OutcomeText(const TTrackResult& result) const;
    /// Keeps the window's state in fState.
    void KeepState();

    /// paused: the first track that plays starts paused.
    void Play(bool paused);
    void StopPlaying();
    void ShowPlaylist();
    void ShowRow(size_t row);
    /// Takes the tracks the core told of into fTracks and gives each a row.
    void TakeAddedTracks();
    /// The row showing the core's track, or -1.
    long RowOf(size_t track) const;
    /// The rows' tracks in order: what plays.
    std::vector<size_t> PlayOrder() const;
    /// Tells a playing core the rows' order after they changed.
    void OrderChanged();
    /// Removes, moves (by -1 or 1) or clears rows, keeping the selection on the row moved.
    void RemoveRow(int32 row);
    void MoveRow(int32 row, int direction);
    void ClearRows();
    void SavePlaylist(std::string path);
    /// The rows as a playlist's items; *left (when not null) counts the rows it cannot name.
    std::vector<TPlaylistItem> PlaylistItems(size_t* left) const;
    void SetTime(double seconds);
    /// The Pause button as Resume (with the play icon) while paused, as Pause otherwise.
    void ShowPaused(bool paused);
    /// The playlist's columns in the window's language, at the widths the user left them.
    void AddColumns();

    THostPlayer& fPlayer;
    std::vector<InputPlugin*> fPlugins;
    TAudioSink& fSink;
    const TPlayerTexts& fTexts;
    TPlayerState& fState;
    std::function<void(thread_id)> fOnGone;
    /// What the user added, in order: the playlist kept for the next start.
    std::vector<std::string> fAddedPaths;
    /// Rows were removed or moved since the list was filled: the list itself is kept.
    bool fEdited = false;
    /// Where the next Play starts: a row and seconds into its track; -1 for the beginning.
    long fResumeTrack = -1;
    double fResumeSeconds = 0;
    /// The time the current track has reached.
    double fSeconds = 0;
    /// The last run played to its end.
    bool fCompleted = false;
    /// The row to play once the run that plays has stopped, -1 for none.
    long fPendingRow = -1;
    std::unique_ptr<TMprisBridge> fMpris;
    /// The password dialogs' source, for as long as the window is there.
    std::unique_ptr<TDesktopPasswords> fPasswords;
    TCoverView* fCover;
    TRequestQueue fRequests;
    std::thread fPlaying;
    std::atomic<bool> fStop{false};
    bool fIsPlaying = false;
    /// The core's index of the track playing (the last one played once it stopped), -1 for none.
    long fCurrent = -1;
    double fLength = 0;
    /// The time last posted to the window, kept by the playing thread to post a few a second.
    double fPostedTime = -1;
    std::unique_ptr<BFilePanel> fPanel;
    std::unique_ptr<BFilePanel> fFolderPanel;
    std::unique_ptr<BFilePanel> fSavePanel;
    /// The pictures the Pause button swaps between (null on a desktop without icons).
    std::unique_ptr<BBitmap> fPauseIcon;
    std::unique_ptr<BBitmap> fResumeIcon;
    BButton* fOpen;
    BButton* fPlay;
    BButton* fPause;
    BButton* fStopButton;
    BButton* fPrevious;
    BButton* fNext;
    BStringView* fPlayed;
    BStringView* fRemaining;
    BColumnListView* fPlaylist;
    BStringView* fStatus;
    BSlider* fPosition;
    BSlider* fVolume;
    /// The core's playlist as it told it (TracksAdded), by index: the window never reads the core's
    /// own while a thread plays and adds to it.
    std::vector<TTrack> fTracks;
    std::vector<TRow> fRows;
    /// Tracks told by the thread that added them, not yet taken by the window.
    std::mutex fAddedLock;
    std::vector<std::pair<size_t, std::vector<TTrack>>> fAdded;
};
