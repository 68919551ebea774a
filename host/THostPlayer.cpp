#include <host/THostPlayer.h>

#include <host/THostHandler.h>
#include <host/TTrackProgress.h>
#include <host/natural_order.h>
#include <host/sample_format.h>

#include <plugin/api/archive_protocol.h>

#include <app/Looper.h>
#include <kernel/OS.h>
#include <support/printable_text.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <thread>

namespace {

// Bytes asked of GetAudio at a time, at most: a few thousand frames, so Ctrl-C is noticed quickly.
constexpr int kBufferBytes = 16384;

// Playlists that list each other end here instead of never.
constexpr int kMaxPlaylistDepth = 8;

std::string file_name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool is_playlist(const std::string& path) {
    std::string lower = file_name_of(path);
    for (char& c : lower) {
        c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return ends_with(lower, ".m3u") || ends_with(lower, ".m3u8");
}

// Names from outside are shown with their control characters escaped.
std::string shown(const std::string& text) {
    return printable_text(text);
}

// Waits until no listing thread lives. find_thread sees only threads that have not ended;
// wait_for_thread returns once the thread has ended (at once, or with an error, when it already has).
void wait_for_listing_threads() {
    thread_id previous = -1;
    for (;;) {
        thread_id thread = find_thread(kListingThreadName);
        if (thread < 0) {
            return;
        }
        status_t exitValue;
        if (wait_for_thread(thread, &exitValue) != B_OK && thread == previous) {
            // Still running but not waitable from here: look again shortly instead of spinning.
            snooze(1000);
        }
        previous = thread;
    }
}

// The add-ons expect absolute paths without "." or ".." components. The folder part is resolved
// through the file system, so "link/.." means what it means there; the file name is kept as given.
std::string absolute_path(const std::string& given) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(given, error);
    if (error) {
        return given;
    }
    path = path.lexically_normal();
    if (!path.has_filename()) {
        path = path.parent_path();
    }
    std::filesystem::path folder = std::filesystem::canonical(path.parent_path(), error);
    std::string result = error ? path.string() : (folder / path.filename()).string();
    while (result.size() > 1 && result.back() == '/') {
        result.pop_back();
    }
    return result;
}

} // namespace

THostPlayer::THostPlayer(std::ostream& out, std::ostream& err, bool terminal)
    : fOut(out), fErr(err), fTerminal(terminal) {
    fLooper = new BLooper("kestrune-play looper");
    fHandler = new THostHandler();
    fLooper->AddHandler(fHandler);
    if (fLooper->Run() < 0) {
        fLooper->RemoveHandler(fHandler);
        delete fLooper;
        fLooper = nullptr;
        return;
    }
    fInit = B_OK;
}

THostPlayer::~THostPlayer() {
    FinishPreparing();
    if (fLooper != nullptr) {
        fLooper->Lock();
        fLooper->RemoveHandler(fHandler);
        // Quit on a locked looper from another thread ends its thread and deletes it.
        fLooper->Quit();
    }
    delete fHandler;
}

void THostPlayer::SetPlugins(const std::vector<InputPlugin*>& plugins) {
    fPlugins = plugins;
    for (InputPlugin* plugin : fPlugins) {
        plugin->hostHandler = fHandler;
    }
}

void THostPlayer::AddPath(const std::string& given) {
    const std::string path = absolute_path(given);
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        fErr << "kestrune-play: cannot open " << shown(given) << ": " << std::strerror(errno) << "\n";
        fStats.failed++;
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        ExpandFolder(path);
        return;
    }
    // Opening a FIFO, a socket or a device for reading may wait for ever; none of them holds a
    // track, so none is offered (also when a link names it).
    if (!S_ISREG(info.st_mode)) {
        fErr << "kestrune-play: " << shown(given) << ": not a regular file\n";
        fStats.failed++;
        return;
    }
    if (is_playlist(path)) {
        ReadPlaylist(path);
        return;
    }
    OfferFile(path, true);
}

void THostPlayer::ReadPlaylist(const std::string& playlist) {
    if (fPlaylistDepth >= kMaxPlaylistDepth) {
        fErr << "kestrune-play: " << shown(playlist) << ": playlists nested too deep\n";
        fStats.failed++;
        return;
    }
    std::ifstream in(playlist, std::ios::binary);
    if (!in) {
        fErr << "kestrune-play: cannot read playlist " << shown(playlist) << ": " << std::strerror(errno)
             << "\n";
        fStats.failed++;
        return;
    }
    const std::string folder = playlist.substr(0, playlist.rfind('/') + 1);
    fPlaylistDepth++;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        // An m3u8 may open with a byte order mark; Windows tools end lines with CR.
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) {
            line.erase(0, 3);
        }
        first = false;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line.rfind("file://", 0) == 0) {
            line.erase(0, 7);
        }
        // Windows playlists separate folders with backslashes; only the playlist's own entries are
        // read so, never a name found on disk.
        std::replace(line.begin(), line.end(), '\\', '/');
        AddPath(line[0] == '/' ? line : folder + line);
    }
    fPlaylistDepth--;
}

void THostPlayer::ExpandFolder(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        fErr << "kestrune-play: cannot read folder " << shown(folder) << ": " << std::strerror(errno) << "\n";
        fStats.failed++;
        return;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.push_back(entry->d_name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return natural_compare(a, b) < 0; });
    // A folder's files come before its sub-folders'.
    std::vector<std::string> folders;
    for (const std::string& name : names) {
        const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
        struct stat info;
        // A linked folder is not entered, so a link back up cannot make the walk endless.
        if (lstat(path.c_str(), &info) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            folders.push_back(path);
        } else if (S_ISREG(info.st_mode) ||
                   (S_ISLNK(info.st_mode) && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))) {
            OfferFile(path, false);
        }
    }
    for (const std::string& path : folders) {
        ExpandFolder(path);
    }
}

void THostPlayer::OfferFile(const std::string& path, bool named) {
    for (InputPlugin* plugin : fPlugins) {
        const bool ours = plugin->IsOur(path.c_str());
        const bool announced = CollectListing(plugin, path);
        if (ours) {
            TTrack track;
            track.path = path;
            track.player = plugin;
            track.named = named;
            fTracks.push_back(track);
            return;
        }
        if (announced || fFailures.count(path) != 0) {
            ReportListing(path, named, announced);
            return;
        }
    }
    if (named && fSettings.listing) {
        // Asked for a listing, the user wants to hear what is wrong with it as an archive.
        fErr << "kestrune-play: " << shown(path) << ": " << kReasonNotArchive << "\n";
        fStats.failed++;
    } else if (named) {
        fErr << "kestrune-play: no add-on can play " << shown(path) << "\n";
        fStats.failed++;
    } else {
        fErr << "kestrune-play: skipped " << shown(path) << ": no add-on plays it\n";
        fStats.skipped++;
    }
}

void THostPlayer::ReportListing(const std::string& path, bool named, bool announced) {
    std::string failure = TakeFailure(path);
    if (announced) {
        TArchiveListing& archive = fArchives.back();
        archive.failure = failure;
        if (fSettings.sortEntries) {
            const auto first = fTracks.begin() + std::ptrdiff_t(archive.firstTrack);
            const auto last = first + std::ptrdiff_t(archive.trackCount);
            // The entry's own path is compared where it has one, without a copy of it per comparison.
            auto less = [](const TTrack& a, const TTrack& b) {
                std::string nameA, nameB;
                const std::string& keyA = a.entryPath.empty() ? (nameA = file_name_of(a.path)) : a.entryPath;
                const std::string& keyB = b.entryPath.empty() ? (nameB = file_name_of(b.path)) : b.entryPath;
                return natural_path_less(keyA, keyB);
            };
            // Archives are mostly written in order already; a check is one comparison per entry.
            if (!std::is_sorted(first, last, less)) {
                std::stable_sort(first, last, less);
            }
        }
        if (failure.empty() && archive.entries.empty()) {
            failure = kReasonNoEntries;
        }
    }
    if (failure.empty()) {
        return;
    }
    const std::string why =
        failure == kReasonNoEntries ? failure : "cannot list the archive: " + shown(failure);
    // A listing that failed part-way still plays what it listed, but the archive is damaged.
    if (named || (announced && !fArchives.back().entries.empty())) {
        fErr << "kestrune-play: " << shown(path) << ": " << why << "\n";
        fStats.failed++;
    } else {
        fErr << "kestrune-play: skipped " << shown(path) << ": " << why << "\n";
        fStats.skipped++;
    }
}

std::string THostPlayer::TakeFailure(const std::string& path) {
    auto found = fFailures.find(path);
    if (found == fFailures.end()) {
        return std::string();
    }
    std::string reason = found->second.empty() ? std::string("no reason given") : found->second;
    fFailures.erase(found);
    return reason;
}

bool THostPlayer::CollectListing(InputPlugin* asked, const std::string& offered) {
    wait_for_listing_threads();
    fHandler->Sync();
    bool announced = false;
    TArchiveListing* archive = nullptr;
    std::vector<THostEvent> failures;
    for (const THostEvent& event : fHandler->TakeEvents()) {
        if (event.what == kMsgArchiveFound) {
            fArchives.push_back(TArchiveListing{event.fileName, fTracks.size(), 0, {}, {}});
            archive = &fArchives.back();
            announced = true;
        } else if (event.what == kMsgEntryFailed) {
            failures.push_back(event);
        } else {
            AddListedEntry(archive, asked, event);
        }
    }
    // Judged once the whole batch is in, since a 904 may name an entry posted after it.
    for (const THostEvent& event : failures) {
        if (event.fileName == offered || IsKnownName(event.fileName)) {
            fFailures[event.fileName] = event.reason;
        } else {
            PrintWarning(event);
        }
    }
    return announced;
}

bool THostPlayer::IsKnownName(const std::string& path) const {
    for (const TTrack& track : fTracks) {
        if (track.path == path) {
            return true;
        }
    }
    for (const TArchiveListing& archive : fArchives) {
        if (archive.path == path) {
            return true;
        }
    }
    return false;
}

void THostPlayer::PrintWarning(const THostEvent& event) {
    fErr << "kestrune-play: " << shown(event.fileName) << ": "
         << shown(event.reason.empty() ? std::string("no reason given") : event.reason) << "\n";
}

void THostPlayer::AddListedEntry(TArchiveListing* archive, InputPlugin* asked, const THostEvent& event) {
    // Admission: the add-on counts on being asked once about each entry as it arrives. Its answer
    // does not matter here; the entry is played (and extracted) later.
    asked->IsOur(event.fileName.c_str());
    const bool folder = ends_with(event.fileName, "/") || ends_with(event.entryPath, "/");
    if (archive != nullptr) {
        archive->entries.push_back(TListedEntry{event.fileName, event.entryPath, folder});
    }
    if (folder) {
        // A folder holds no sound: not a track, but told as skipped.
        if (fSettings.verbose) {
            fErr << "kestrune-play: skipped folder entry " << ShownName(event.fileName, event.entryPath)
                 << (archive != nullptr ? " of " + shown(archive->path) : std::string()) << "\n";
        }
        fStats.skipped++;
        return;
    }
    TTrack track;
    track.path = event.fileName;
    track.entryPath = event.entryPath;
    track.archive = archive != nullptr ? archive->path : std::string();
    track.archiveAddOn = asked;
    fTracks.push_back(track);
    if (archive != nullptr) {
        archive->trackCount++;
    }
}

std::string THostPlayer::ShownName(const std::string& path, const std::string& entryPath) const {
    if (fSettings.virtualPaths) {
        return shown(path);
    }
    if (!entryPath.empty()) {
        return shown(entryPath);
    }
    const std::string name = file_name_of(path);
    if (name.empty()) {
        // A folder entry without its in-archive path: "<index>/" is all its virtual path has.
        return shown(file_name_of(path.substr(0, path.size() - 1)) + "/");
    }
    return shown(name);
}

void THostPlayer::PrintListing() {
    fListed = true;
    for (const TArchiveListing& archive : fArchives) {
        if (!fSettings.quiet) {
            fErr << shown(archive.path) << ": " << archive.entries.size()
                 << (archive.entries.size() == 1 ? " entry" : " entries") << "\n";
        }
        for (const TListedEntry& entry : archive.entries) {
            fOut << ShownName(entry.path, entry.entryPath) << "\n";
            fStats.listed++;
        }
    }
    for (const TTrack& track : fTracks) {
        if (track.archive.empty() && track.named) {
            fErr << "kestrune-play: " << shown(track.path) << ": " << kReasonNotArchive << "\n";
            fStats.failed++;
        }
    }
    fOut << std::flush;
}

void THostPlayer::PlayAll(TAudioSink& sink, const std::atomic<bool>* stop) {
    fPlaying = true;
    fOrder.resize(fTracks.size());
    for (size_t i = 0; i < fOrder.size(); i++) {
        fOrder[i] = i;
    }
    if (fSettings.shuffle) {
        std::shuffle(fOrder.begin(), fOrder.end(), std::mt19937(std::random_device()()));
    }
    if (fSettings.startTrack > 0 && fSettings.startTrack > fOrder.size()) {
        fErr << "kestrune-play: cannot start at track " << fSettings.startTrack << ": the playlist has "
             << fOrder.size() << (fOrder.size() == 1 ? " track\n" : " tracks\n");
        fStats.failed++;
        return;
    }
    size_t position = fSettings.startTrack > 0 ? fSettings.startTrack - 1 : 0;
    // A looping playlist in which nothing plays would go round for ever.
    int playedBefore = fStats.played;
    while (position < fOrder.size()) {
        if (stop != nullptr && stop->load()) {
            fStats.interrupted = true;
            break;
        }
        const TTrackEnd end = PlayTrack(position, sink, stop);
        if (end == TTrackEnd::kQuit) {
            fStats.quit = true;
            break;
        }
        if (fStats.interrupted || (fSettings.loop == TLoop::kTrack && end == TTrackEnd::kFailed)) {
            break;
        }
        const size_t next = NextPosition(position, end);
        if (next == 0 && position + 1 >= fOrder.size()) {
            if (fStats.played == playedBefore) {
                break;
            }
            playedBefore = fStats.played;
        }
        position = next;
    }
    FinishPreparing();
    std::string error;
    if (sink.End(error) != B_OK) {
        fErr << "kestrune-play: " << shown(error) << "\n";
        fStats.failed++;
    }
}

// What one track's playing went through, from its start to its report.
struct THostPlayer::TPlayback {
    std::string label;
    /// Its place in the play order.
    size_t position = 0;
    TTrackEnd end = TTrackEnd::kComplete;
    bool paused = false;
    InputPlugin* player = nullptr;
    PlayerInfoStruct info{};
    int64 frames = 0;
    bool complete = false;
    bool failed = false;
    std::string error;
    TTrackProgress* progress = nullptr;
};

std::string THostPlayer::TrackLabel(size_t position) const {
    const int width = std::max<int>(2, int(std::to_string(fTracks.size()).size()));
    auto padded = [width](size_t value) {
        std::string digits = std::to_string(value);
        return std::string(width - std::min<int>(width, int(digits.size())), '0') + digits;
    };
    const TTrack& track = fTracks[fOrder[position]];
    return padded(position + 1) + "/" + padded(fTracks.size()) + "  " +
           ShownName(track.path, track.entryPath);
}

THostPlayer::TExtraction THostPlayer::ExtractEntry(const TTrack& track) {
    TExtraction extraction;
    if (track.archiveAddOn == nullptr) {
        return extraction;
    }
    // Asked again, the archive add-on extracts the entry and declines it; the real file is then for
    // the other add-ons. When the extraction fails it may say why (904), through the looper.
    extraction.claimed = track.archiveAddOn->IsOur(track.path.c_str());
    fHandler->Sync();
    for (const THostEvent& event : fHandler->TakeEvents()) {
        if (event.what != kMsgEntryFailed) {
            continue;
        }
        if (event.fileName == track.path) {
            extraction.failure = event.reason.empty() ? std::string("no reason given") : event.reason;
        } else {
            // About something else (the work folder, say): told on the host's thread when taken.
            extraction.warnings.push_back(event);
        }
    }
    return extraction;
}

THostPlayer::TExtraction THostPlayer::TakePrepared(size_t position) {
    if (fPrepared != nullptr) {
        fPrepared->thread.join();
        std::unique_ptr<TPrepared> prepared = std::move(fPrepared);
        if (prepared->position == position) {
            return prepared->extraction;
        }
    }
    return ExtractEntry(fTracks[fOrder[position]]);
}

void THostPlayer::PrepareNext(size_t position, const InputPlugin* playing) {
    if (!fSettings.prepareNext || position >= fOrder.size()) {
        return;
    }
    const TTrack& next = fTracks[fOrder[position]];
    if (next.archiveAddOn == nullptr || next.archiveAddOn == playing) {
        return;
    }
    // Only this worker talks to the archive add-on until it is joined; the playing add-on is another.
    fPrepared = std::make_unique<TPrepared>();
    fPrepared->position = position;
    TPrepared* prepared = fPrepared.get();
    prepared->thread = std::thread([this, prepared, &next] { prepared->extraction = ExtractEntry(next); });
}

size_t THostPlayer::NextPosition(size_t position, TTrackEnd end) const {
    if (end == TTrackEnd::kPrevious) {
        return position > 0 ? position - 1 : 0;
    }
    if (end == TTrackEnd::kComplete && fSettings.loop == TLoop::kTrack) {
        return position;
    }
    if (position + 1 >= fOrder.size() && fSettings.loop == TLoop::kPlaylist) {
        return 0;
    }
    return position + 1;
}

void THostPlayer::FinishPreparing() {
    if (fPrepared != nullptr) {
        fPrepared->thread.join();
        fPrepared.reset();
    }
}

InputPlugin* THostPlayer::FindPlayer(const TTrack& track, const TExtraction& extraction) {
    if (track.player != nullptr) {
        return track.player;
    }
    if (extraction.claimed) {
        return track.archiveAddOn;
    }
    for (InputPlugin* plugin : fPlugins) {
        if (plugin != track.archiveAddOn && plugin->IsOur(track.path.c_str())) {
            return plugin;
        }
    }
    return nullptr;
}

bool THostPlayer::StartTrack(InputPlugin* player, const TTrack& track, PlayerInfoStruct& info,
                             std::string& error) {
    std::memset(&info, 0, sizeof(info));
    // The widest samples the sinks take; an add-on hands out its source's depth up to this.
    info.bitsPerSample = 32;
    if (!player->InitPlaying(track.path.c_str(), &info)) {
        player->CleanupPlaying();
        error = "the add-on cannot start it";
        return false;
    }
    if (!is_supported_sample_bits(info.bitsPerSample) || info.channels < 1 || info.channels > 64 ||
        info.sampleRate < 1 || info.sampleRate > 1000000) {
        player->CleanupPlaying();
        error = "unusable format (" + std::to_string(info.sampleRate) + " Hz, " +
                std::to_string(info.channels) + " channels, " + std::to_string(info.bitsPerSample) + " bits)";
        return false;
    }
    return true;
}

THostPlayer::TTrackEnd THostPlayer::PlayTrack(size_t position, TAudioSink& sink,
                                              const std::atomic<bool>* stop) {
    const TTrack& track = fTracks[fOrder[position]];
    TPlayback playback;
    playback.label = TrackLabel(position);

    const TExtraction extraction = TakePrepared(position);
    for (const THostEvent& event : extraction.warnings) {
        PrintWarning(event);
    }
    if (stop != nullptr && stop->load()) {
        // Stopped while it was extracted: no failure of the entry's.
        fStats.interrupted = true;
        return TTrackEnd::kFailed;
    }
    // What plays after this one, when it plays out (a repeated track is extracted already).
    const size_t following = NextPosition(position, TTrackEnd::kComplete);
    const bool prepare = following != position;
    if (!extraction.failure.empty()) {
        if (prepare) {
            PrepareNext(following, nullptr);
        }
        fErr << "kestrune-play: " << playback.label
             << ": failed, cannot extract: " << shown(extraction.failure) << "\n";
        fStats.failed++;
        TellEnd(position, TTrackOutcome::kFailed, "cannot extract: " + shown(extraction.failure), 0);
        return TTrackEnd::kFailed;
    }
    playback.player = FindPlayer(track, extraction);
    // The next entry is extracted while this one plays, so a solid archive costs no wait between them.
    if (prepare) {
        PrepareNext(following, playback.player);
    }
    if (playback.player == nullptr) {
        if (track.named) {
            fErr << "kestrune-play: " << playback.label << ": no add-on can play it\n";
            fStats.failed++;
            TellEnd(position, TTrackOutcome::kFailed, "no add-on can play it", 0);
        } else {
            if (!fSettings.quiet) {
                fErr << "kestrune-play: " << playback.label << ": skipped, no add-on plays it\n";
            }
            fStats.skipped++;
            TellEnd(position, TTrackOutcome::kSkipped, "no add-on plays it", 0);
        }
        return TTrackEnd::kFailed;
    }
    std::string error;
    if (!StartTrack(playback.player, track, playback.info, error)) {
        fErr << "kestrune-play: " << playback.label << ": failed, " << shown(error) << "\n";
        fStats.failed++;
        TellEnd(position, TTrackOutcome::kFailed, shown(error), 0);
        return TTrackEnd::kFailed;
    }
    const int width = std::max<int>(2, int(std::to_string(fTracks.size()).size()));
    if (sink.Open(playback.info, int(position + 1), width, file_name_of(track.path), error) != B_OK) {
        playback.player->CleanupPlaying();
        fErr << "kestrune-play: " << playback.label << ": failed, " << shown(error) << "\n";
        fStats.failed++;
        TellEnd(position, TTrackOutcome::kFailed, shown(error), 0);
        return TTrackEnd::kFailed;
    }
    playback.player->NewVolume(fVolume);
    playback.position = position;
    if (fObserver != nullptr) {
        fObserver->TrackStarted(fOrder[position], playback.info);
    }
    const std::string prefix = playback.label.substr(0, playback.label.find("  ") + 2);
    TTrackProgress progress(fOut, fTerminal && !fSettings.quiet, prefix, ProgressName(track, playback.info),
                            playback.info.frameCount, playback.info.sampleRate);
    playback.progress = &progress;
    StreamTrack(playback, sink, stop);
    if (playback.paused) {
        // Left while paused (next, previous, stop): a sink kept open for the next track must not
        // stay held, or that track's sound could not be written.
        playback.player->Pause(false);
        sink.Pause(false);
    }
    playback.player->CleanupPlaying();
    std::string closeError;
    if (sink.Close(playback.complete && !playback.failed, closeError) != B_OK && !playback.failed) {
        playback.error = closeError;
        playback.failed = true;
    }
    ReportTrack(playback, sink);
    return playback.failed ? TTrackEnd::kFailed : playback.end;
}

std::string THostPlayer::ProgressName(const TTrack& track, const PlayerInfoStruct& info) const {
    const std::string name = ShownName(track.path, track.entryPath);
    // The add-on's title, when its tags gave one ("Artist – Title"), rather than the file name.
    const std::string title(info.title, strnlen(info.title, sizeof(info.title)));
    if (title.empty() || title == file_name_of(track.path) || fSettings.virtualPaths) {
        return name;
    }
    return shown(title);
}

void THostPlayer::SeekTo(TPlayback& playback, int64 target) {
    target = std::max<int64>(target, 0);
    if (playback.info.frameCount > 0) {
        target = std::min(target, playback.info.frameCount);
    }
    target = std::min<int64>(target, INT32_MAX);
    playback.player->JumpTo(int32(target));
    playback.frames = target;
    playback.progress->Update(target);
    if (fObserver != nullptr) {
        fObserver->TrackTime(fOrder[playback.position], double(target) / playback.info.sampleRate);
    }
}

bool THostPlayer::HandleControl(TPlayback& playback, TAudioSink& sink, const std::atomic<bool>* stop) {
    if (fControl == nullptr) {
        return true;
    }
    for (;;) {
        // While paused, wait for the next key instead of spinning.
        const TPlayerRequest request = fControl->PollRequest(playback.paused ? 50 : 0);
        const TPlayerCommand command = request.command;
        if (stop != nullptr && stop->load()) {
            return true;
        }
        const int32 rate = playback.info.sampleRate;
        switch (command) {
        case TPlayerCommand::kNone:
            if (!playback.paused) {
                return true;
            }
            continue;
        case TPlayerCommand::kPause:
            playback.paused = !playback.paused;
            playback.player->Pause(playback.paused);
            sink.Pause(playback.paused);
            playback.progress->SetNote(playback.paused ? "paused" : "");
            if (fObserver != nullptr) {
                fObserver->TrackPaused(fOrder[playback.position], playback.paused);
            }
            break;
        case TPlayerCommand::kBack10:
        case TPlayerCommand::kForward10:
        case TPlayerCommand::kBack60:
        case TPlayerCommand::kForward60: {
            const bool back = command == TPlayerCommand::kBack10 || command == TPlayerCommand::kBack60;
            const int seconds =
                command == TPlayerCommand::kBack10 || command == TPlayerCommand::kForward10 ? 10 : 60;
            SeekTo(playback, playback.frames + (back ? -1 : 1) * int64(seconds) * rate);
            break;
        }
        case TPlayerCommand::kSeekTo:
            // A value from outside: NaN and the far ends of a double are held to the track.
            if (request.seconds > 0) {
                SeekTo(playback, request.seconds < double(INT32_MAX) / rate ? int64(request.seconds * rate)
                                                                            : int64(INT32_MAX));
            } else {
                SeekTo(playback, 0);
            }
            break;
        case TPlayerCommand::kNext:
            playback.end = TTrackEnd::kNext;
            return false;
        case TPlayerCommand::kPrevious:
            playback.end = TTrackEnd::kPrevious;
            return false;
        case TPlayerCommand::kQuit:
            playback.end = TTrackEnd::kQuit;
            return false;
        case TPlayerCommand::kVolumeDown:
        case TPlayerCommand::kVolumeUp:
        case TPlayerCommand::kSetVolume:
            if (command == TPlayerCommand::kSetVolume) {
                fVolume = std::clamp(request.volume, 0, 100);
            } else {
                fVolume = std::clamp(fVolume + (command == TPlayerCommand::kVolumeUp ? 10 : -10), 0, 100);
            }
            playback.player->NewVolume(fVolume);
            playback.progress->SetNote("volume " + std::to_string(fVolume) + "%");
            break;
        }
    }
}

void THostPlayer::StreamTrack(TPlayback& playback, TAudioSink& sink, const std::atomic<bool>* stop) {
    const int frameBytes = playback.info.channels * sample_bytes(playback.info.bitsPerSample);
    // At most a twentieth of a second, too: a sink that takes a buffer at the pace of playing holds
    // the thread for as long as it plays, and a stop or a key must not wait a second at low rates.
    const int limit = std::min(kBufferBytes, std::max(1, playback.info.sampleRate / 20) * frameBytes);
    const int bufferBytes = std::max(frameBytes, limit - limit % frameBytes);
    std::vector<char> buffer(bufferBytes);
    // An add-on may hand out a count that splits a frame; the rest waits for the next buffer.
    std::vector<char> pending;
    playback.progress->Update(0);
    for (;;) {
        const int64 before = playback.frames;
        const bool goOn = HandleControl(playback, sink, stop);
        if (stop != nullptr && stop->load()) {
            fStats.interrupted = true;
            return;
        }
        if (!goOn) {
            return;
        }
        if (playback.frames != before) {
            // A seek: what was read before it belongs to the old position.
            pending.clear();
        }
        char* data = buffer.data();
        int count = playback.player->GetAudio(&data, bufferBytes);
        if (count == 0) {
            // An add-on stopped by a signal ends its track early; that is no complete track.
            if (stop != nullptr && stop->load()) {
                fStats.interrupted = true;
                return;
            }
            playback.complete = true;
            return;
        }
        if (count < 0 || count > bufferBytes || data == nullptr) {
            playback.error = "decoding failed";
            playback.failed = true;
            return;
        }
        pending.insert(pending.end(), data, data + count);
        const int whole = int(pending.size()) - int(pending.size()) % frameBytes;
        if (whole > 0) {
            if (sink.Write(pending.data(), whole, playback.error) != B_OK) {
                playback.failed = true;
                return;
            }
            pending.erase(pending.begin(), pending.begin() + whole);
            playback.frames += whole / frameBytes;
            playback.progress->Update(playback.frames);
            if (fObserver != nullptr) {
                fObserver->TrackTime(fOrder[playback.position],
                                     double(playback.frames) / playback.info.sampleRate);
            }
        }
    }
}

void THostPlayer::ReportTrack(const TPlayback& playback, TAudioSink& sink) {
    const PlayerInfoStruct& info = playback.info;
    const double seconds = double(playback.frames) / info.sampleRate;
    TTrackProgress& progress = *playback.progress;
    progress.SetNote(std::string());
    if (playback.failed) {
        // A failure is told also with -q, on the error output.
        if (fSettings.quiet) {
            fErr << "kestrune-play: " << playback.label << ": failed after "
                 << TTrackProgress::FormatTime(seconds) << ": " << shown(playback.error) << "\n";
        } else {
            progress.Finish("failed after " + TTrackProgress::FormatTime(seconds) + ": " +
                            shown(playback.error));
        }
        fStats.failed++;
        TellEnd(playback.position, TTrackOutcome::kFailed, shown(playback.error), seconds);
        return;
    }
    if (fStats.interrupted || playback.end != TTrackEnd::kComplete) {
        if (!fSettings.quiet) {
            progress.Finish("stopped at " + TTrackProgress::FormatTime(seconds));
        }
        // Left with a key once heard, it was played, for as long as it was heard. "Skipped" is kept
        // for what no add-on plays. A track a signal cut short is told by "(interrupted)" instead.
        if (!fStats.interrupted) {
            fStats.played++;
            fStats.seconds += seconds;
        }
        TellEnd(playback.position, TTrackOutcome::kStopped, std::string(), seconds);
        return;
    }
    if (!fSettings.quiet) {
        progress.Finish(std::string(sink.Verb()) + " " + TTrackProgress::FormatTime(seconds) + " (" +
                        std::to_string(info.sampleRate) + " Hz, " + std::to_string(info.channels) +
                        (info.channels == 1 ? " channel)" : " channels)"));
    }
    fStats.played++;
    fStats.seconds += seconds;
    TellEnd(playback.position, TTrackOutcome::kPlayed, std::string(), seconds);
}

void THostPlayer::TellEnd(size_t position, TTrackOutcome outcome, const std::string& reason, double seconds) {
    if (fObserver != nullptr) {
        fObserver->TrackEnded(TTrackResult{fOrder[position], outcome, reason, seconds});
    }
}

bool THostPlayer::SongInfo(size_t track, PlayerInfoStruct& info) const {
    if (track >= fTracks.size() || fTracks[track].player == nullptr) {
        return false;
    }
    std::memset(&info, 0, sizeof(info));
    info.bitsPerSample = 32;
    return fTracks[track].player->GetSongInfo(fTracks[track].path.c_str(), &info);
}

void THostPlayer::PrintSummary(const char* verb) {
    if (fSettings.quiet) {
        return;
    }
    fOut << fStats.played << " " << verb << ", " << fStats.skipped << " skipped, " << fStats.failed
         << " failed, " << TTrackProgress::FormatTime(fStats.seconds) << " in total"
         << (fStats.interrupted ? " (interrupted)" : "") << "\n"
         << std::flush;
}

void THostPlayer::AbortPlugins() {
    for (InputPlugin* plugin : fPlugins) {
        plugin->AbortPlaying();
    }
}

void THostPlayer::CleanupPlugins() {
    FinishPreparing();
    for (InputPlugin* plugin : fPlugins) {
        plugin->Cleanup();
    }
}

int THostPlayer::ExitStatus() const {
    if (fStats.interrupted) {
        return 130;
    }
    if (fStats.failed > 0) {
        return 1;
    }
    // A run that played (or listed) nothing did not do what the user asked.
    if ((fPlaying && fStats.played == 0 && !fStats.quit) || (fListed && fStats.listed == 0)) {
        return 1;
    }
    return 0;
}
