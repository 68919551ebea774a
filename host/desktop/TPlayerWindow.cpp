#include <host/desktop/TPlayerWindow.h>

#include <host/THostPlayer.h>
#include <host/TPlayerSettings.h>
#include <host/TPlayerTexts.h>
#include <host/TTrackProgress.h>
#include <host/album/cue_sheet.h>
#include <host/desktop/TCoverView.h>
#include <host/desktop/TDesktopPasswords.h>
#include <host/desktop/TMprisBridge.h>
#include <host/outcome_text.h>
#include <host/playlist_file.h>
#include <host/track_names.h>

#include <app/AppDefs.h>
#include <app/Message.h>
#include <interface/Bitmap.h>
#include <interface/Button.h>
#include <interface/ColumnListView.h>
#include <interface/FilePanel.h>
#include <interface/InterfaceDefs.h>
#include <interface/MenuBar.h>
#include <interface/MenuItem.h>
#include <interface/Slider.h>
#include <interface/StandardIcon.h>
#include <interface/StringView.h>
#include <interface/View.h>
#include <kernel/OS.h>
#include <plugin/api/InputPlugin.h>
#include <support/printable_text.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>

namespace {

enum : uint32 {
    kMsgOpen = 'open',
    kMsgOpenFolder = 'opfo',
    kMsgVolume = 'volu',
    kMsgSeek = 'seek',
    kMsgStarted = 'trak',
    kMsgTime = 'time',
    kMsgPaused = 'psd ',
    kMsgEnded = 'endd',
    kMsgDone = 'done',
    kMsgNote = 'note',
    kMsgTracksAdded = 'tadd',
};

// The window's size until the user gives it another; the smallest that still shows every control.
constexpr float kWidth = 699;
constexpr float kHeight = 459;
constexpr float kMinWidth = 599;
constexpr float kMinHeight = 239;
// Everything below the menu bar sits kTop further down.
constexpr float kMenuHeight = 22;
constexpr float kTop = kMenuHeight + 2;
constexpr float kPlaylistTop = kTop + 104;
// The room kept right of the list for the playing track's cover.
constexpr float kCoverWidth = 140;
// The transport buttons: wide enough for a label and the desktop's small icon beside it.
constexpr float kButtonWidth = 92;
constexpr int32 kIconSize = 16;

// The playlist's columns, left to right: their keys in the language tables and first widths.
enum TColumn {
    kColumnNumber,
    kColumnTitle,
    kColumnArtist,
    kColumnAlbum,
    kColumnLength,
    kColumnStatus,
    kColumnSource
};
struct TColumnSpec {
    const char* key;
    float width;
};
constexpr TColumnSpec kColumns[] = {
    {"Column.Number", 28}, {"Column.Title", 120}, {"Column.Artist", 70},  {"Column.Album", 70},
    {"Column.Length", 44}, {"Column.Status", 90}, {"Column.Source", 130},
};
// The seek bar's steps: fine enough for a long track, independent of its length.
constexpr int32 kPositionSteps = 1000;

std::string clock_text(double seconds) {
    return TTrackProgress::FormatTime(seconds);
}

// What a user recognises: an archive's name and the entry's path inside it, or the plain file's path.
std::string shown_path(const TTrack& track) {
    return track_source_name(track);
}

// The cue sheet's track a playlist track stands for, or null.
const TCueTrack* cue_track(const TTrack& track) {
    if (!track.cue || track.cueTrack >= track.cue->tracks.size())
        return nullptr;
    return &track.cue->tracks[track.cueTrack];
}

} // namespace

TPlayerWindow::TPlayerWindow(THostPlayer& player, const std::vector<InputPlugin*>& plugins, TAudioSink& sink,
                             const TPlayerTexts& texts, TPlayerState& state,
                             std::function<void(thread_id)> onGone)
    : BWindow(BRect(80, 80, 80 + kWidth, 80 + kHeight), texts.Text("Window.Title"), B_TITLED_WINDOW, 0),
      fPlayer(player), fPlugins(plugins), fSink(sink), fTexts(texts), fState(state),
      fOnGone(std::move(onGone)) {
    auto* file = new BMenu(fTexts.Text("Menu.File"));
    file->AddItem(new BMenuItem(fTexts.Text("Menu.Open"), new BMessage(kMsgOpen), 'O'));
    file->AddItem(new BMenuItem(fTexts.Text("Menu.OpenFolder"), new BMessage(kMsgOpenFolder)));
    file->AddItem(new BMenuItem(fTexts.Text("Menu.SavePlaylist"), new BMessage(kMsgSavePlaylist), 'S'));
    file->AddItem(new BMenuItem(fTexts.Text("Menu.Quit"), new BMessage(B_QUIT_REQUESTED), 'Q'));
    // The selected row's moves, with the keys a list's editor expects.
    auto* list = new BMenu(fTexts.Text("Menu.Playlist"));
    list->AddItem(new BMenuItem(fTexts.Text("Menu.Remove"), new BMessage(kMsgRemoveRow), B_DELETE));
    list->AddItem(new BMenuItem(fTexts.Text("Menu.MoveUp"), new BMessage(kMsgMoveUp), B_UP_ARROW));
    list->AddItem(new BMenuItem(fTexts.Text("Menu.MoveDown"), new BMessage(kMsgMoveDown), B_DOWN_ARROW));
    list->AddItem(new BMenuItem(fTexts.Text("Menu.Clear"), new BMessage(kMsgClear)));
    // The transport buttons again, with keys.
    auto* playback = new BMenu(fTexts.Text("Menu.Playback"));
    playback->AddItem(new BMenuItem(fTexts.Text("Menu.Play"), new BMessage(kMsgPlay)));
    playback->AddItem(new BMenuItem(fTexts.Text("Menu.PauseResume"), new BMessage(kMsgPause), 'P'));
    playback->AddItem(new BMenuItem(fTexts.Text("Menu.Previous"), new BMessage(kMsgPrevious), 'B'));
    playback->AddItem(new BMenuItem(fTexts.Text("Menu.Next"), new BMessage(kMsgNext), 'N'));
    playback->AddItem(new BMenuItem(fTexts.Text("Menu.Stop"), new BMessage(kMsgStop), '.'));
    auto* help = new BMenu(fTexts.Text("Menu.Help"));
    help->AddItem(new BMenuItem(fTexts.Text("Menu.About"), new BMessage(kMsgAbout)));
    auto* bar = new BMenuBar(BRect(0, 0, kWidth, kMenuHeight - 1), "menu");
    bar->SetResizingMode(B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
    bar->AddItem(file);
    bar->AddItem(list);
    bar->AddItem(playback);
    bar->AddItem(help);
    AddChild(bar);

    float x = 10;
    // Each with the desktop's own picture for it before its label (none on a desktop without one).
    fPauseIcon = get_standard_icon(B_ICON_PAUSE, kIconSize);
    fResumeIcon = get_standard_icon(B_ICON_PLAY, kIconSize);
    auto button = [&](const char* name, const char* label, uint32 what, const BBitmap* icon) {
        auto* made = new BButton(BRect(x, kTop + 10, x + kButtonWidth - 1, kTop + 37), name, label,
                                 new BMessage(what));
        made->SetIcon(icon);
        x += kButtonWidth + 6;
        AddChild(made);
        return made;
    };
    auto icon = [](standard_icon which) { return get_standard_icon(which, kIconSize); };
    fOpen = button("open", fTexts.Text("Button.Open"), kMsgOpen, icon(B_ICON_OPEN).get());
    fPlay = button("play", fTexts.Text("Button.Play"), kMsgPlay, fResumeIcon.get());
    fPause = button("pause", fTexts.Text("Button.Pause"), kMsgPause, fPauseIcon.get());
    fStopButton = button("stop", fTexts.Text("Button.Stop"), kMsgStop, icon(B_ICON_STOP).get());
    fPrevious = button("previous", fTexts.Text("Button.Previous"), kMsgPrevious, icon(B_ICON_PREVIOUS).get());
    fNext = button("next", fTexts.Text("Button.Next"), kMsgNext, icon(B_ICON_NEXT).get());
    // The time played and the time left sit either side of the seek bar, which takes the width a
    // resize gives; the volume keeps to the right edge.
    fPlayed = new BStringView(BRect(10, kTop + 48, 59, kTop + 67), "played", "0:00");
    AddChild(fPlayed);
    fPosition = new BSlider(BRect(64, kTop + 46, kWidth - 250, kTop + 69), "position", nullptr,
                            new BMessage(kMsgSeek), 0, kPositionSteps, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
    AddChild(fPosition);
    fRemaining = new BStringView(BRect(kWidth - 244, kTop + 48, kWidth - 185, kTop + 67), "remaining", "",
                                 B_FOLLOW_RIGHT | B_FOLLOW_TOP);
    AddChild(fRemaining);
    auto* volumeLabel =
        new BStringView(BRect(kWidth - 180, kTop + 48, kWidth - 111, kTop + 67), "volumeLabel",
                        fTexts.Text("Label.Volume"), B_FOLLOW_RIGHT | B_FOLLOW_TOP);
    AddChild(volumeLabel);
    fVolume = new BSlider(BRect(kWidth - 110, kTop + 46, kWidth - 10, kTop + 69), "volume", nullptr,
                          new BMessage(kMsgVolume), 0, 100, B_FOLLOW_RIGHT | B_FOLLOW_TOP);
    fVolume->SetValue(fState.volume);
    AddChild(fVolume);
    fStatus = new BStringView(BRect(10, kTop + 78, kWidth - 10, kTop + 97), "status",
                              fTexts.Text("Status.Empty"), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
    AddChild(fStatus);
    fPlaylist =
        new BColumnListView(BRect(10, kPlaylistTop, kWidth - kCoverWidth - 20, kHeight - 10), "playlist");
    AddColumns();
    fPlaylist->SetInvocationMessage(new BMessage(kMsgPlayRow));
    fPlaylist->SetTarget(this);
    AddChild(fPlaylist);
    // The playing track's cover keeps to the right edge beside the list.
    fCover = new TCoverView(
        BRect(kWidth - kCoverWidth - 10, kPlaylistTop, kWidth - 10, kPlaylistTop + kCoverWidth), kCoverSlot,
        B_FOLLOW_RIGHT | B_FOLLOW_TOP);
    AddChild(fCover);
    fPasswords = std::make_unique<TDesktopPasswords>(fTexts);
    fPlayer.SetPasswordSource(fPasswords.get());
    // The place and size it had, as large as it must be to show its controls.
    if (fState.windowWidth > 0 && fState.windowHeight > 0) {
        MoveTo(float(fState.windowX), float(fState.windowY));
        ResizeTo(std::max(kMinWidth, float(fState.windowWidth - 1)),
                 std::max(kMinHeight, float(fState.windowHeight - 1)));
    }
    ShowPlaylist();
    fPlayer.Subscribe(this);
    // Media keys and the desktop's sound menu, where there is a session bus to hear them on.
    fMpris = std::make_unique<TMprisBridge>(BMessenger(this));
    if (fMpris->Joined()) {
        fPlayer.Subscribe(fMpris.get());
        fMpris->WindowVolume(fState.volume);
        fMpris->PlaylistSize(fRows.size());
    } else {
        fMpris.reset();
    }
}

TPlayerWindow::~TPlayerWindow() {
    if (fOnGone)
        fOnGone(find_thread(nullptr));
}

void TPlayerWindow::ShowPaused(bool paused) {
    // The status line tells the pause only while it tells the playing, not over a note or a failure.
    const char* shown = fStatus->Text();
    if (fIsPlaying && (std::strcmp(shown, fTexts.Text("Status.Playing")) == 0 ||
                       std::strcmp(shown, fTexts.Text("Status.Paused")) == 0))
        fStatus->SetText(fTexts.Text(paused ? "Status.Paused" : "Status.Playing"));
    fPause->SetLabel(fTexts.Text(paused ? "Button.Resume" : "Button.Pause"));
    fPause->SetIcon(paused ? fResumeIcon.get() : fPauseIcon.get());
}

void TPlayerWindow::AddPaths(const std::vector<std::string>& paths) {
    if (paths.empty())
        return;
    fAddedPaths.insert(fAddedPaths.end(), paths.begin(), paths.end());
    // The core's playlist is not to be changed under the thread that plays it: that thread adds
    // them between two buffers, and tells the tracks as it does here.
    if (fIsPlaying) {
        TPlayerRequest add;
        add.command = TPlayerCommand::kAddPaths;
        add.paths = paths;
        fRequests.Push(add);
        fStatus->SetText(fTexts.Text("Status.Adding"));
        return;
    }
    for (const std::string& path : paths)
        fPlayer.AddPath(path);
    TakeAddedTracks();
}

void TPlayerWindow::TracksAdded(size_t first, const std::vector<TTrack>& tracks) {
    {
        std::lock_guard<std::mutex> lock(fAddedLock);
        fAdded.emplace_back(first, tracks);
    }
    PostMessage(kMsgTracksAdded);
}

void TPlayerWindow::TakeAddedTracks() {
    std::vector<std::pair<size_t, std::vector<TTrack>>> added;
    {
        std::lock_guard<std::mutex> lock(fAddedLock);
        added.swap(fAdded);
    }
    for (auto& [first, tracks] : added) {
        if (fTracks.size() < first + tracks.size())
            fTracks.resize(first + tracks.size());
        for (size_t i = 0; i < tracks.size(); i++) {
            fTracks[first + i] = std::move(tracks[i]);
            // A plain file's length and title are known before it plays (asked only while nothing
            // plays: the add-on takes one caller at a time); an entry's once it is extracted.
            TRow row;
            row.track = first + i;
            PlayerInfoStruct info;
            if (!fIsPlaying && fPlayer.SongInfo(first + i, info)) {
                if (info.frameCount > 0 && info.sampleRate > 0)
                    row.length = double(info.frameCount) / info.sampleRate;
                row.title.assign(info.title, strnlen(info.title, sizeof(info.title)));
            }
            fRows.push_back(row);
        }
    }
    if (added.empty())
        return;
    // Added while playing: the status line said so until now (a path that failed said why instead).
    if (fIsPlaying && std::strcmp(fStatus->Text(), fTexts.Text("Status.Adding")) == 0)
        fStatus->SetText(fTexts.Text("Status.Playing"));
    ShowPlaylist();
    if (fMpris)
        fMpris->PlaylistSize(fRows.size());
}

long TPlayerWindow::RowOf(size_t track) const {
    for (size_t r = 0; r < fRows.size(); r++) {
        if (fRows[r].track == track)
            return long(r);
    }
    return -1;
}

std::vector<size_t> TPlayerWindow::PlayOrder() const {
    std::vector<size_t> order;
    for (const TRow& row : fRows)
        order.push_back(row.track);
    return order;
}

void TPlayerWindow::OrderChanged() {
    ShowPlaylist();
    if (fMpris)
        fMpris->PlaylistSize(fRows.size());
    if (!fIsPlaying)
        return;
    TPlayerRequest order;
    order.command = TPlayerCommand::kSetOrder;
    order.order = PlayOrder();
    fRequests.Push(order);
}

void TPlayerWindow::RemoveRow(int32 row) {
    if (row < 0 || size_t(row) >= fRows.size())
        return;
    fRows.erase(fRows.begin() + row);
    fPlaylist->RemoveRow(row);
    fEdited = true;
    // The place of a restored playlist's track moves with the rows.
    if (fResumeTrack == row)
        fResumeTrack = -1;
    else if (fResumeTrack > row)
        fResumeTrack--;
    OrderChanged();
    fPlaylist->Select(std::min<int32>(row, int32(fRows.size()) - 1));
}

void TPlayerWindow::MoveRow(int32 row, int direction) {
    const int32 other = row + direction;
    if (row < 0 || other < 0 || size_t(row) >= fRows.size() || size_t(other) >= fRows.size())
        return;
    std::swap(fRows[size_t(row)], fRows[size_t(other)]);
    fEdited = true;
    if (fResumeTrack == row || fResumeTrack == other)
        fResumeTrack = fResumeTrack == row ? other : row;
    OrderChanged();
    fPlaylist->Select(other);
    fPlaylist->ScrollToRow(other);
}

void TPlayerWindow::ClearRows() {
    fRows.clear();
    fAddedPaths.clear();
    fEdited = false;
    fResumeTrack = -1;
    fPlaylist->MakeEmpty();
    OrderChanged();
}

std::vector<TPlaylistItem> TPlayerWindow::PlaylistItems(size_t* left) const {
    std::vector<TPlaylistItem> items;
    for (size_t r = 0; r < fRows.size(); r++) {
        const TTrack& track = fTracks[fRows[r].track];
        // An entry of an archive inside an archive has no path of its own to name it by.
        if (!track.within.empty()) {
            if (left != nullptr)
                (*left)++;
            continue;
        }
        TPlaylistItem item;
        item.path = track.archive.empty() ? track.path : track.archive;
        item.entry = track.archive.empty() ? std::string() : track.entryPath;
        item.title = fPlaylist->CellText(int32(r), kColumnTitle);
        item.seconds = fRows[r].length;
        items.push_back(item);
    }
    return items;
}

void TPlayerWindow::SavePlaylist(std::string path) {
    if (path.find('.', path.rfind('/') + 1) == std::string::npos)
        path += ".m3u8";
    size_t left = 0;
    const std::vector<TPlaylistItem> items = PlaylistItems(&left);
    std::string error;
    if (!write_playlist(path, items, &error)) {
        fStatus->SetText(fTexts.Format("Status.SaveFailed", {printable_text(path), error}).c_str());
        return;
    }
    fState.lastFolder = std::filesystem::path(path).parent_path().string();
    fStatus->SetText(
        left == 0 ? fTexts.Format("Status.Saved", {printable_text(path)}).c_str()
                  : fTexts.Format("Status.SavedSome", {printable_text(path), std::to_string(left)}).c_str());
}

void TPlayerWindow::ResumeFromState() {
    if (fState.playlistIndex < 0 || size_t(fState.playlistIndex) >= fRows.size())
        return;
    fResumeTrack = fState.playlistIndex;
    fResumeSeconds = fState.trackSeconds;
    fCurrent = long(fRows[size_t(fResumeTrack)].track);
    fPlaylist->SetRowMarked(int32(fResumeTrack), true);
    fPlaylist->ScrollToRow(int32(fResumeTrack));
}

void TPlayerWindow::AddColumns() {
    for (size_t c = 0; c < std::size(kColumns); c++) {
        float width = kColumns[c].width;
        if (c < fState.columnWidths.size() && fState.columnWidths[c] > 0)
            width = float(fState.columnWidths[c]);
        fPlaylist->AddColumn(fTexts.Text(kColumns[c].key), width);
    }
}

void TPlayerWindow::KeepState() {
    fState.volume = fVolume->Value();
    const BRect frame = Frame();
    fState.windowX = int(frame.left);
    fState.windowY = int(frame.top);
    fState.windowWidth = int(frame.Width() + 1);
    fState.windowHeight = int(frame.Height() + 1);
    fState.playlist = fAddedPaths;
    // Rows removed or moved are not what the paths bring back: the list itself is kept, as a
    // playlist beside the settings, and that is what the next start opens.
    const std::string settings = TPlayerSettings::DefaultPath("kestrune-player");
    if (fEdited && !fRows.empty() && !settings.empty()) {
        const std::string kept = std::filesystem::path(settings).replace_extension(".m3u8").string();
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(kept).parent_path(), ec);
        std::string error;
        if (write_playlist(kept, PlaylistItems(nullptr), &error))
            fState.playlist = {kept};
        else
            fprintf(stderr, "kestrune-player: cannot keep the playlist in %s: %s\n", kept.c_str(),
                    error.c_str());
    }
    fState.columnWidths.clear();
    for (int32 c = 0; c < fPlaylist->CountColumns(); c++)
        fState.columnWidths.push_back(int(std::lround(fPlaylist->ColumnWidth(c))));
    const long row = fCurrent >= 0 ? RowOf(size_t(fCurrent)) : -1;
    fState.playlistIndex = fCompleted ? -1 : row;
    fState.trackSeconds = fState.playlistIndex >= 0
                              ? (fResumeTrack >= 0 && fResumeTrack == row ? fResumeSeconds : fSeconds)
                              : 0;
}

void TPlayerWindow::ShowRow(size_t index) {
    if (index >= fRows.size() || fRows[index].track >= fTracks.size())
        return;
    const TRow& row = fRows[index];
    const TTrack& track = fTracks[row.track];
    const TCueTrack* cue = cue_track(track);
    // A sheet's own title first: the add-on's title of a sheet's track carries the performer too,
    // which has a column of its own.
    std::string title = cue != nullptr ? cue->title : "";
    if (title.empty())
        title = row.title;
    if (title.empty())
        title = file_name_of(track.entryPath.empty() ? track.path : track.entryPath);
    std::string artist =
        cue != nullptr ? (cue->performer.empty() ? track.cue->performer : cue->performer) : "";
    std::string album = cue != nullptr ? track.cue->title : "";
    const int32 at = int32(index);
    // In the order of the columns (TColumn).
    fPlaylist->SetRow(at, {std::to_string(index + 1), printable_text(title), printable_text(artist),
                           printable_text(album), row.length > 0 ? clock_text(row.length) : "", row.status,
                           shown_path(track)});
    fPlaylist->SetRowToolTip(at, row.cause.c_str());
    fPlaylist->SetRowMarked(at, long(row.track) == fCurrent);
}

void TPlayerWindow::ShowPlaylist() {
    while (fPlaylist->CountRows() > int32(fRows.size()))
        fPlaylist->RemoveRow(fPlaylist->CountRows() - 1);
    while (fPlaylist->CountRows() < int32(fRows.size()))
        fPlaylist->AddRow({});
    // Numbers follow the rows' places; a row changed only where its texts did.
    for (size_t r = 0; r < fRows.size(); r++)
        ShowRow(r);
}

void TPlayerWindow::PostNote(const std::string& text) {
    BMessage message(kMsgNote);
    message.AddString("line", text.c_str());
    PostMessage(&message);
}

void TPlayerWindow::PathFailed(const std::string& path, const TFailure& failure, TTrackOutcome outcome) {
    PostNote(path_failure_text(path, failure, outcome));
}

void TPlayerWindow::ListingFailed(const std::string& archive, const TFailure& failure,
                                  TTrackOutcome outcome) {
    PostNote(path_failure_text(archive, failure, outcome));
}

void TPlayerWindow::AddOnNote(const std::string& name, const std::string& reason) {
    PostNote(addon_note_text(name, reason));
}

void TPlayerWindow::AlbumNote(const std::string& name, const std::string& note) {
    PostNote(album_note_text(name, note));
}

void TPlayerWindow::StartRefused(size_t start, size_t count) {
    PostNote(start_refused_text(start, count));
}

void TPlayerWindow::RunFailed(const TFailure& failure) {
    PostNote(failure_reason(failure));
}

void TPlayerWindow::Summary(const TPlaySummary& summary) {
    const std::string verb = fTexts.Text(("Verb." + summary.verb).c_str());
    std::string text = fTexts.Format("Status.Summary",
                                     {std::to_string(summary.played), verb, std::to_string(summary.skipped),
                                      std::to_string(summary.failed), clock_text(summary.seconds)});
    PostNote(summary.interrupted ? fTexts.Format("Status.Interrupted", {text}) : text);
}

std::string TPlayerWindow::OutcomeText(const TTrackResult& result) const {
    const std::string time = clock_text(result.seconds);
    switch (result.outcome) {
    case TTrackOutcome::kPlayed:
        return fTexts.Format("Outcome.Done", {fTexts.Text(("Verb." + result.verb).c_str()), time});
    case TTrackOutcome::kSkipped:
        return fTexts.Format("Outcome.Skipped", {failure_reason(result.failure)});
    case TTrackOutcome::kFailed:
        return result.started ? fTexts.Format("Outcome.FailedAfter", {time, failure_reason(result.failure)})
                              : fTexts.Format("Outcome.Failed", {failure_reason(result.failure)});
    case TTrackOutcome::kStopped:
        return fTexts.Format("Outcome.StoppedAt", {time});
    }
    return outcome_text(result);
}

void TPlayerWindow::TrackStarted(const TTrackStart& start) {
    fPostedTime = -1;
    BMessage message(kMsgStarted);
    message.AddInt64("track", int64(start.turn.track));
    // The core names a track by its title when its add-on has one, else by its name.
    if (start.title != start.turn.name)
        message.AddString("title", start.title.c_str());
    message.AddDouble(
        "length", start.info.frameCount > 0 ? double(start.info.frameCount) / start.info.sampleRate : 0.0);
    message.AddString("cover", start.cover.c_str());
    PostMessage(&message);
}

void TPlayerWindow::TrackTime(const TTrackTurn& turn, int64, double seconds) {
    // A few a second are enough for a clock; a seek (a step back, or a jump) is shown at once.
    if (fPostedTime >= 0 && seconds >= fPostedTime && seconds - fPostedTime < 0.25)
        return;
    fPostedTime = seconds;
    BMessage message(kMsgTime);
    message.AddInt64("track", int64(turn.track));
    message.AddDouble("seconds", seconds);
    PostMessage(&message);
}

void TPlayerWindow::TrackPaused(const TTrackTurn&, bool paused) {
    BMessage message(kMsgPaused);
    message.AddBool("paused", paused);
    PostMessage(&message);
}

void TPlayerWindow::TrackEnded(const TTrackResult& result) {
    BMessage message(kMsgEnded);
    message.AddInt64("track", int64(result.turn.track));
    message.AddString("status", OutcomeText(result).c_str());
    // Why a track failed or was skipped stays on its row, as the status line moves on.
    if (result.outcome == TTrackOutcome::kFailed || result.outcome == TTrackOutcome::kSkipped)
        message.AddString("cause", (result.turn.name + ": " + failure_reason(result.failure)).c_str());
    PostMessage(&message);
    // What ended before any sound is told on the status line too, as the row may be out of sight.
    if (!result.started)
        PostNote(result.turn.name + ": " + OutcomeText(result));
}

void TPlayerWindow::Play(bool paused) {
    if (fIsPlaying || fRows.empty())
        return;
    fIsPlaying = true;
    fStop.store(false);
    fStatus->SetText(fTexts.Text(paused ? "Status.Paused" : "Status.Playing"));
    // A playlist restored from the last run starts where that run was; later runs at the top.
    THostSettings settings;
    settings.volume = fVolume->Value();
    settings.startTrack = fResumeTrack >= 0 ? size_t(fResumeTrack) + 1 : 0;
    // The rows as they stand: what was removed is not played, what was moved plays at its place.
    settings.order = PlayOrder();
    // Each track's cover, for the cover view and the desktop's sound menu (the media player
    // service's artUrl).
    settings.covers = true;
    fPlayer.SetSettings(settings);
    // What was pressed while nothing played is not for this run; the volume set meanwhile is.
    fRequests.Clear();
    TPlayerRequest volume;
    volume.command = TPlayerCommand::kSetVolume;
    volume.volume = fVolume->Value();
    fRequests.Push(volume);
    if (fResumeTrack >= 0 && fResumeSeconds > 0) {
        TPlayerRequest seek;
        seek.command = TPlayerCommand::kSeekTo;
        seek.seconds = fResumeSeconds;
        fRequests.Push(seek);
    }
    fResumeTrack = -1;
    fResumeSeconds = 0;
    fCompleted = false;
    // Queued before the core starts, so the first track takes it before its first sound.
    if (paused)
        fRequests.Push(TPlayerCommand::kPause);
    fPlayer.SetControl(&fRequests);
    fPlaying = std::thread([this] {
        fPlayer.PlayAll(fSink, &fStop);
        PostMessage(kMsgDone);
    });
}

void TPlayerWindow::StopPlaying() {
    // A paused track sees the stop within the core's pause poll.
    fStop.store(true);
    // A password dialog the core waits on closes, and the core asks no more until it has stopped.
    fPasswords->Abandon();
    if (fPlaying.joinable())
        fPlaying.join();
    fPasswords->Resume();
}

void TPlayerWindow::SetTime(double seconds) {
    fPlayed->SetText(clock_text(seconds).c_str());
    fRemaining->SetText(fLength > 0 ? ("-" + clock_text(std::max(0.0, fLength - seconds))).c_str() : "");
    fPosition->SetValue(fLength > 0 ? int32(std::lround(seconds / fLength * kPositionSteps)) : 0);
}

void TPlayerWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kMsgOpen:
    case kMsgOpenFolder: {
        // Files and archives in one panel, folders in another: a desktop's dialog picks one kind.
        bool folders = message->what == kMsgOpenFolder;
        std::unique_ptr<BFilePanel>& panel = folders ? fFolderPanel : fPanel;
        if (!panel) {
            BMessenger self(this);
            panel = std::make_unique<BFilePanel>(B_OPEN_PANEL, &self, nullptr,
                                                 folders ? uint32(B_DIRECTORY_NODE) : uint32(B_FILE_NODE),
                                                 !folders);
            panel->SetButtonLabel(B_DEFAULT_BUTTON, fTexts.Text("Panel.Add"));
        }
        if (!fState.lastFolder.empty())
            panel->SetPanelDirectory(fState.lastFolder.c_str());
        panel->Show();
        break;
    }
    case B_REFS_RECEIVED:
    case B_SIMPLE_DATA: {
        std::vector<std::string> paths;
        entry_ref ref;
        for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
            paths.push_back(ref.path());
        // The panel opens there next time.
        if (message->what == B_REFS_RECEIVED && !paths.empty())
            fState.lastFolder = std::filesystem::path(paths.front()).parent_path().string();
        AddPaths(paths);
        break;
    }
    case B_SAVE_REQUESTED: {
        entry_ref folder;
        const char* name = nullptr;
        if (message->FindRef("directory", &folder) == B_OK && message->FindString("name", &name) == B_OK)
            SavePlaylist(std::string(folder.path()) + "/" + name);
        break;
    }
    case kMsgSavePlaylist: {
        const char* path = nullptr;
        if (message->FindString("path", &path) == B_OK) {
            SavePlaylist(path);
            break;
        }
        if (!fSavePanel) {
            BMessenger self(this);
            fSavePanel = std::make_unique<BFilePanel>(B_SAVE_PANEL, &self);
        }
        if (!fState.lastFolder.empty())
            fSavePanel->SetPanelDirectory(fState.lastFolder.c_str());
        fSavePanel->Show();
        break;
    }
    case kMsgRemoveRow:
        RemoveRow(fPlaylist->CurrentSelection());
        break;
    case kMsgMoveUp:
    case kMsgMoveDown:
        MoveRow(fPlaylist->CurrentSelection(), message->what == kMsgMoveUp ? -1 : 1);
        break;
    case kMsgClear:
        ClearRows();
        break;
    case kMsgTracksAdded:
        TakeAddedTracks();
        break;
    case kMsgAddPaths: {
        std::vector<std::string> paths;
        const char* path = nullptr;
        for (int32 i = 0; message->FindString("path", i, &path) == B_OK; i++)
            paths.push_back(path);
        AddPaths(paths);
        break;
    }
    case kMsgPlay: {
        bool paused = false;
        message->FindBool("paused", &paused);
        Play(paused);
        break;
    }
    case kMsgPlayRow: {
        int32 index = -1;
        if (message->FindInt32("index", &index) != B_OK || index < 0 || size_t(index) >= fRows.size())
            break;
        if (fIsPlaying) {
            // The run that plays ends first; its end starts the row (see kMsgDone).
            fPendingRow = index;
            fStop.store(true);
            break;
        }
        fResumeTrack = index;
        fResumeSeconds = 0;
        Play(false);
        break;
    }
    case kMsgPause:
    case kMsgNext:
    case kMsgPrevious:
        // Only a playing core takes them; pressed before, they would act on a later run.
        if (fIsPlaying) {
            fRequests.Push(message->what == kMsgPause  ? TPlayerCommand::kPause
                           : message->what == kMsgNext ? TPlayerCommand::kNext
                                                       : TPlayerCommand::kPrevious);
        }
        break;
    case kMsgStop:
        fPendingRow = -1;
        StopPlaying();
        break;
    case kMsgSeek:
        if (fIsPlaying && fLength > 0) {
            TPlayerRequest seek;
            seek.command = TPlayerCommand::kSeekTo;
            seek.seconds = fLength * fPosition->Value() / kPositionSteps;
            fRequests.Push(seek);
        }
        break;
    case kMsgSeekTo: {
        double seconds = 0;
        if (fIsPlaying && message->FindDouble("seconds", &seconds) == B_OK) {
            TPlayerRequest seek;
            seek.command = TPlayerCommand::kSeekTo;
            seek.seconds = std::max(0.0, seconds);
            fRequests.Push(seek);
        }
        break;
    }
    case kMsgSetVolume: {
        int32 value = 0;
        if (message->FindInt32("volume", &value) == B_OK)
            fVolume->SetValue(std::clamp<int32>(value, 0, 100));
    }
        [[fallthrough]];
    case kMsgVolume:
        if (fMpris)
            fMpris->WindowVolume(fVolume->Value());
        if (fIsPlaying) {
            TPlayerRequest volume;
            volume.command = TPlayerCommand::kSetVolume;
            volume.volume = fVolume->Value();
            fRequests.Push(volume);
        }
        break;
    case kMsgAbout:
        // Each add-on's box in turn; each waits for its OK.
        for (InputPlugin* plugin : fPlugins) {
            if (plugin->About(true))
                plugin->About(false);
        }
        break;
    case kMsgStarted: {
        int64 track = -1;
        fLength = 0;
        message->FindInt64("track", &track);
        message->FindDouble("length", &fLength);
        const long previous = fCurrent >= 0 ? RowOf(size_t(fCurrent)) : -1;
        fCurrent = long(track);
        if (previous >= 0)
            ShowRow(size_t(previous));
        const long at = track >= 0 ? RowOf(size_t(track)) : -1;
        if (at >= 0) {
            const TTrack& playing = fTracks[size_t(track)];
            TRow& row = fRows[size_t(at)];
            if (fLength > 0)
                row.length = fLength;
            const char* title = "";
            if (message->FindString("title", &title) == B_OK && *title != '\0')
                row.title = title;
            ShowRow(size_t(at));
            fPlaylist->ScrollToRow(int32(at));
            const std::string name =
                file_name_of(playing.entryPath.empty() ? playing.path : playing.entryPath);
            SetTitle(fTexts.Format("Window.TitlePlaying", {printable_text(name)}).c_str());
        }
        ShowPaused(false);
        const char* cover = "";
        message->FindString("cover", &cover);
        fCover->SetCover(cover);
        SetTime(0);
        break;
    }
    case kMsgTime: {
        int64 track = -1;
        double seconds = 0;
        message->FindInt64("track", &track);
        message->FindDouble("seconds", &seconds);
        if (long(track) == fCurrent) {
            fSeconds = seconds;
            SetTime(seconds);
        }
        break;
    }
    case kMsgPaused: {
        bool paused = false;
        message->FindBool("paused", &paused);
        ShowPaused(paused);
        break;
    }
    case kMsgEnded: {
        int64 track = -1;
        const char* status = "";
        message->FindInt64("track", &track);
        message->FindString("status", &status);
        const long at = track >= 0 ? RowOf(size_t(track)) : -1;
        if (at >= 0) {
            const char* cause = "";
            message->FindString("cause", &cause);
            fRows[size_t(at)].status = status;
            fRows[size_t(at)].cause = cause;
            ShowRow(size_t(at));
        }
        break;
    }
    case kMsgNote: {
        const char* line = "";
        if (message->FindString("line", &line) == B_OK)
            fStatus->SetText(line);
        break;
    }
    case kMsgDone: {
        if (fPlaying.joinable())
            fPlaying.join();
        fIsPlaying = false;
        fPlayer.SetControl(nullptr);
        ShowPaused(false);
        if (fMpris)
            fMpris->Stopped();
        if (!fStop.load())
            SetTime(fLength);
        // Played to the end: the next start begins at the top again.
        fCompleted = !fStop.load();
        // A row double-clicked while the last run played starts now.
        if (fPendingRow >= 0) {
            fResumeTrack = fPendingRow;
            fResumeSeconds = 0;
            fPendingRow = -1;
            Play(false);
        }
        // The status line shows the summary the core told before it returned.
        break;
    }
    default:
        BWindow::MessageReceived(message);
    }
}

bool TPlayerWindow::QuitRequested() {
    StopPlaying();
    KeepState();
    // The core outlives the window; nothing of the window may be told or asked after it.
    fPlayer.SetControl(nullptr);
    fPlayer.SetPasswordSource(nullptr);
    fPlayer.Unsubscribe(this);
    if (fMpris) {
        fPlayer.Unsubscribe(fMpris.get());
        fMpris.reset();
    }
    fPanel.reset();
    fFolderPanel.reset();
    fSavePanel.reset();
    fPlayer.CleanupPlugins();
    return true;
}
