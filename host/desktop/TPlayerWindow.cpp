#include <host/desktop/TPlayerWindow.h>

#include <host/THostPlayer.h>
#include <host/desktop/TLineStream.h>

#include <app/AppDefs.h>
#include <app/Message.h>
#include <interface/Button.h>
#include <interface/FilePanel.h>
#include <interface/MenuBar.h>
#include <interface/MenuItem.h>
#include <interface/Slider.h>
#include <interface/StringView.h>
#include <plugin/api/InputPlugin.h>

#include <algorithm>
#include <cstdio>

namespace {

enum : uint32 {
    kMsgOpen = 'open',
    kMsgOpenFolder = 'opfo',
    kMsgPause = 'paus',
    kMsgStop = 'stop',
    kMsgVolume = 'volu',
    kMsgSeek = 'seek',
    kMsgTrack = 'trak',
    kMsgTime = 'time',
    kMsgDone = 'done',
    kMsgReport = 'repo',
};

constexpr float kWidth = 599;
constexpr float kRowHeight = 18;
// Everything below the menu bar sits kTop further down.
constexpr float kMenuHeight = 22;
constexpr float kTop = kMenuHeight + 2;
constexpr float kPlaylistTop = kTop + 110;

std::string clock_text(double seconds) {
    int whole = int(seconds + 0.5);
    char text[32];
    snprintf(text, sizeof(text), "%d:%02d", whole / 60, whole % 60);
    return text;
}

// The path inside its archive, which is what a user recognises, or the plain file's path.
std::string shown_path(const TTrack& track) {
    if (track.archive.empty())
        return track.path;
    size_t at = track.path.find(track.archive + "/");
    if (at == std::string::npos)
        return track.path;
    std::string rest = track.path.substr(at + track.archive.size() + 1);
    // The add-on files entries under a numbered folder of their own.
    size_t slash = rest.find('/');
    std::string name = slash != std::string::npos ? rest.substr(slash + 1) : rest;
    return track.archive + " : " + (name.empty() ? std::string("(a folder)") : name);
}

// The core reports a track as "NN/MM  name  how it went", a failure as
// "kestrune-play: NN/MM  name: why"; the number and the part after the name are what a row shows.
bool parse_track_line(const std::string& line, size_t* number, std::string* status) {
    static const std::string kPrefix = "kestrune-play: ";
    size_t at = line.compare(0, kPrefix.size(), kPrefix) == 0 ? kPrefix.size() : 0;
    size_t slash = line.find('/', at);
    if (slash == std::string::npos || slash == at || slash - at > 9)
        return false;
    for (size_t i = at; i < slash; i++) {
        if (line[i] < '0' || line[i] > '9')
            return false;
    }
    size_t label = line.find("  ", slash);
    if (label == std::string::npos)
        return false;
    label += 2;
    size_t cut = std::min(line.find("  ", label), line.find(": ", label));
    if (cut == std::string::npos)
        return false;
    *number = size_t(std::stoul(line.substr(at, slash - at)));
    *status = line.substr(cut + 2);
    return *number > 0;
}

} // namespace

TPlayerWindow::TPlayerWindow(THostPlayer& player, const std::vector<InputPlugin*>& plugins, TAudioSink& sink,
                             TLineStream& report, std::function<void()> onGone)
    : BWindow(BRect(80, 80, 80 + kWidth, 80 + kPlaylistTop + 40), "Kestrune Player", B_TITLED_WINDOW, 0),
      fPlayer(player), fPlugins(plugins), fSink(
                                              sink,
                                              [this](int number, const std::string& name, double seconds) {
                                                  BMessage message(kMsgTrack);
                                                  message.AddInt32("number", number);
                                                  message.AddString("name", name.c_str());
                                                  message.AddDouble("length", seconds);
                                                  PostMessage(&message);
                                              },
                                              [this](double seconds) {
                                                  BMessage message(kMsgTime);
                                                  message.AddDouble("seconds", seconds);
                                                  PostMessage(&message);
                                              }),
      fOnGone(std::move(onGone)) {
    auto* file = new BMenu("File");
    file->AddItem(new BMenuItem("Open…", new BMessage(kMsgOpen), 'O'));
    file->AddItem(new BMenuItem("Open Folder…", new BMessage(kMsgOpenFolder)));
    file->AddItem(new BMenuItem("Quit", new BMessage(B_QUIT_REQUESTED), 'Q'));
    auto* help = new BMenu("Help");
    help->AddItem(new BMenuItem("About the add-ons…", new BMessage(kMsgAbout)));
    auto* bar = new BMenuBar(BRect(0, 0, kWidth, kMenuHeight - 1), "menu");
    bar->AddItem(file);
    bar->AddItem(help);
    AddChild(bar);

    float x = 10;
    auto button = [&](const char* name, const char* label, uint32 what) {
        auto* made = new BButton(BRect(x, kTop + 10, x + 79, kTop + 37), name, label, new BMessage(what));
        x += 88;
        AddChild(made);
        return made;
    };
    fOpen = button("open", "Open…", kMsgOpen);
    fPlay = button("play", "Play", kMsgPlay);
    fPause = button("pause", "Pause", kMsgPause);
    fStopButton = button("stop", "Stop", kMsgStop);
    fTime = new BStringView(BRect(x, kTop + 14, kWidth - 10, kTop + 33), "time", "0:00");
    AddChild(fTime);
    fPosition = new BSlider(BRect(10, kTop + 46, 439, kTop + 69), "position", nullptr, new BMessage(kMsgSeek),
                            0, 1000);
    AddChild(fPosition);
    auto* volumeLabel = new BStringView(BRect(450, kTop + 48, 509, kTop + 67), "volumeLabel", "Volume");
    AddChild(volumeLabel);
    fVolume = new BSlider(BRect(510, kTop + 46, kWidth - 10, kTop + 69), "volume", nullptr,
                          new BMessage(kMsgVolume), 0, 100);
    fVolume->SetValue(100);
    AddChild(fVolume);
    fStatus = new BStringView(BRect(10, kTop + 78, kWidth - 10, kTop + 97), "status",
                              "Open files, folders or archives, or drop them here.");
    AddChild(fStatus);
    ShowPlaylist();
    // The lines arrive on whichever thread the core writes from; they are read on this one.
    BMessenger self(this);
    report.SetReceiver([self](const std::string& line) {
        BMessage message(kMsgReport);
        message.AddString("line", line.c_str());
        self.SendMessage(&message);
    });
}

TPlayerWindow::~TPlayerWindow() {
    if (fOnGone)
        fOnGone();
}

void TPlayerWindow::AddPaths(const std::vector<std::string>& paths) {
    // The core's playlist is not to be changed under the thread that plays it.
    if (fIsPlaying) {
        fStatus->SetText("Stop playing to add to the playlist.");
        return;
    }
    for (const std::string& path : paths)
        fPlayer.AddPath(path);
    ShowPlaylist();
}

std::string TPlayerWindow::RowText(size_t index) const {
    char number[32];
    snprintf(number, sizeof(number), "%2zu  ", index + 1);
    std::string text = (int(index) + 1 == fCurrent ? "▶ " : "   ") + std::string(number) +
                       shown_path(fPlayer.Playlist()[index]);
    if (index < fRowStatus.size() && !fRowStatus[index].empty())
        text += "  —  " + fRowStatus[index];
    return text;
}

void TPlayerWindow::ShowPlaylist() {
    const std::vector<TTrack>& tracks = fPlayer.Playlist();
    fRowStatus.resize(tracks.size());
    while (fRows.size() > tracks.size()) {
        RemoveChild(fRows.back());
        delete fRows.back();
        fRows.pop_back();
    }
    for (size_t i = 0; i < tracks.size(); i++) {
        if (i < fRows.size()) {
            fRows[i]->SetText(RowText(i).c_str());
            continue;
        }
        float y = kPlaylistTop + float(i) * kRowHeight;
        auto* row =
            new BStringView(BRect(10, y, kWidth - 10, y + kRowHeight - 1), "track", RowText(i).c_str());
        AddChild(row);
        fRows.push_back(row);
    }
    ResizeTo(kWidth, kPlaylistTop + float(tracks.size()) * kRowHeight + 10);
}

void TPlayerWindow::TakeReport(const std::string& line) {
    size_t number = 0;
    std::string status;
    if (parse_track_line(line, &number, &status) && number <= fPlayer.Playlist().size()) {
        fRowStatus.resize(fPlayer.Playlist().size());
        fRowStatus[number - 1] = status;
        if (fRows.size() >= number)
            fRows[number - 1]->SetText(RowText(number - 1).c_str());
        else
            ShowPlaylist();
        return;
    }
    // Whatever is not about one track (an unreadable file, an empty archive) goes to the status line.
    static const std::string kPrefix = "kestrune-play: ";
    fStatus->SetText(line.compare(0, kPrefix.size(), kPrefix) == 0 ? line.c_str() + kPrefix.size()
                                                                   : line.c_str());
}

void TPlayerWindow::Play() {
    if (fIsPlaying || fPlayer.Playlist().empty())
        return;
    fIsPlaying = true;
    fStop.store(false);
    fOpen->SetEnabled(false);
    fStatus->SetText("Playing");
    fPlaying = std::thread([this] {
        fPlayer.PlayAll(fSink, &fStop);
        PostMessage(kMsgDone);
    });
}

void TPlayerWindow::StopPlaying() {
    fStop.store(true);
    fSink.SetPaused(false);
    if (fPlaying.joinable())
        fPlaying.join();
}

void TPlayerWindow::SetTime(double seconds) {
    std::string text = clock_text(seconds);
    if (fLength > 0)
        text += " / " + clock_text(fLength);
    fTime->SetText(text.c_str());
    fPosition->SetValue(fLength > 0 ? int32(seconds / fLength * 1000) : 0);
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
            panel->SetButtonLabel(B_DEFAULT_BUTTON, "Add");
        }
        panel->Show();
        break;
    }
    case B_REFS_RECEIVED:
    case B_SIMPLE_DATA: {
        std::vector<std::string> paths;
        entry_ref ref;
        for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
            paths.push_back(ref.path());
        AddPaths(paths);
        break;
    }
    case kMsgPlay:
        Play();
        break;
    case kMsgPause: {
        bool paused = !fSink.IsPaused();
        fSink.SetPaused(paused);
        fPause->SetLabel(paused ? "Resume" : "Pause");
        break;
    }
    case kMsgStop:
        StopPlaying();
        break;
    case kMsgVolume:
        fSink.SetVolume(fVolume->Value());
        break;
    case kMsgAbout:
        // Each add-on's box in turn; each waits for its OK.
        for (InputPlugin* plugin : fPlugins) {
            if (plugin->About(true))
                plugin->About(false);
        }
        break;
    case kMsgTrack: {
        int32 number = 0;
        const char* name = "";
        fLength = 0;
        message->FindInt32("number", &number);
        message->FindString("name", &name);
        message->FindDouble("length", &fLength);
        fCurrent = number;
        std::string title = std::string("Kestrune Player — ") + name;
        SetTitle(title.c_str());
        ShowPlaylist();
        SetTime(0);
        break;
    }
    case kMsgReport: {
        const char* line = "";
        if (message->FindString("line", &line) == B_OK)
            TakeReport(line);
        break;
    }
    case kMsgTime: {
        double seconds = 0;
        message->FindDouble("seconds", &seconds);
        SetTime(seconds);
        break;
    }
    case kMsgDone: {
        if (fPlaying.joinable())
            fPlaying.join();
        fIsPlaying = false;
        fOpen->SetEnabled(true);
        if (!fStop.load())
            SetTime(fLength);
        const TPlayStats& stats = fPlayer.Stats();
        std::string text = std::to_string(stats.played) + " played, " + std::to_string(stats.failed) +
                           " failed, " + std::to_string(stats.skipped) + " skipped";
        fStatus->SetText(text.c_str());
        break;
    }
    default:
        BWindow::MessageReceived(message);
    }
}

bool TPlayerWindow::QuitRequested() {
    StopPlaying();
    fPanel.reset();
    fFolderPanel.reset();
    fPlayer.CleanupPlugins();
    return true;
}
