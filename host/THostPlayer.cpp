#include <host/THostPlayer.h>

#include <host/THostHandler.h>
#include <host/TTrackProgress.h>

#include <plugin/api/archive_protocol.h>

#include <app/Looper.h>
#include <kernel/OS.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>

namespace {

// Bytes asked of GetAudio at a time: a few thousand frames, so Ctrl-C is noticed quickly.
constexpr int kBufferBytes = 16384;

std::string file_name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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
        fErr << "kestrune-play: cannot open " << given << ": " << std::strerror(errno) << "\n";
        fStats.failed++;
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        ExpandFolder(path);
        return;
    }
    OfferFile(path, true);
}

void THostPlayer::ExpandFolder(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        fErr << "kestrune-play: cannot read folder " << folder << ": " << std::strerror(errno) << "\n";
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
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
        struct stat info;
        // A linked folder is not entered, so a link back up cannot make the walk endless.
        if (lstat(path.c_str(), &info) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            ExpandFolder(path);
        } else if (S_ISREG(info.st_mode) ||
                   (S_ISLNK(info.st_mode) && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))) {
            OfferFile(path, false);
        }
    }
}

void THostPlayer::OfferFile(const std::string& path, bool named) {
    for (InputPlugin* plugin : fPlugins) {
        const bool ours = plugin->IsOur(path.c_str());
        const bool announced = CollectListing(plugin);
        if (ours) {
            TTrack track;
            track.path = path;
            track.player = plugin;
            track.named = named;
            fTracks.push_back(track);
            return;
        }
        if (announced) {
            // An archive that lists nothing (empty, damaged, or its listing failed) plays nothing.
            const TArchiveListing& archive = fArchives.back();
            if (archive.trackCount == 0 && named) {
                fErr << "kestrune-play: " << path << ": the archive lists no entries\n";
                fStats.failed++;
            } else if (archive.trackCount == 0) {
                fErr << "kestrune-play: skipped " << path << ": the archive lists no entries\n";
                fStats.skipped++;
            }
            return;
        }
    }
    if (named) {
        fErr << "kestrune-play: no add-on can play " << path << "\n";
        fStats.failed++;
    } else {
        fErr << "kestrune-play: skipped " << path << ": no add-on plays it\n";
        fStats.skipped++;
    }
}

bool THostPlayer::CollectListing(InputPlugin* asked) {
    wait_for_listing_threads();
    fHandler->Sync();
    bool announced = false;
    TArchiveListing* archive = nullptr;
    for (const THostEvent& event : fHandler->TakeEvents()) {
        if (event.what == kMsgArchiveFound) {
            fArchives.push_back(TArchiveListing{event.fileName, fTracks.size(), 0});
            archive = &fArchives.back();
            announced = true;
            continue;
        }
        // Admission: the add-on counts on being asked once about each entry as it arrives. Its
        // answer does not matter here; the entry is played (and extracted) later.
        asked->IsOur(event.fileName.c_str());
        TTrack track;
        track.path = event.fileName;
        track.archive = archive != nullptr ? archive->path : std::string();
        track.archiveAddOn = asked;
        fTracks.push_back(track);
        if (archive != nullptr) {
            archive->trackCount++;
        }
    }
    return announced;
}

void THostPlayer::PrintListing() {
    for (const TArchiveListing& archive : fArchives) {
        fErr << archive.path << ": " << archive.trackCount
             << (archive.trackCount == 1 ? " entry" : " entries") << "\n";
        for (size_t i = 0; i < archive.trackCount; i++) {
            fOut << fTracks[archive.firstTrack + i].path << "\n";
        }
    }
    fOut << std::flush;
}

void THostPlayer::PlayAll(TAudioSink& sink, const std::atomic<bool>* stop) {
    for (size_t i = 0; i < fTracks.size(); i++) {
        if (stop != nullptr && stop->load()) {
            fStats.interrupted = true;
            break;
        }
        PlayTrack(i, sink, stop);
        if (fStats.interrupted) {
            break;
        }
    }
}

void THostPlayer::PlayTrack(size_t index, TAudioSink& sink, const std::atomic<bool>* stop) {
    const TTrack& track = fTracks[index];
    const int width = std::max<int>(2, int(std::to_string(fTracks.size()).size()));
    auto padded = [width](size_t value) {
        std::string digits = std::to_string(value);
        return std::string(width - std::min<int>(width, int(digits.size())), '0') + digits;
    };
    const std::string name = file_name_of(track.path);
    std::string shownName = name;
    if (name.empty()) {
        // A folder entry: its path ends in "<index>/"; name it by its archive and index instead.
        const std::string index = file_name_of(track.path.substr(0, track.path.size() - 1));
        shownName = (track.archive.empty() ? track.path : file_name_of(track.archive) + " entry " + index);
    }
    const std::string label = padded(index + 1) + "/" + padded(fTracks.size()) + "  " + shownName;

    InputPlugin* player = track.player;
    if (player == nullptr) {
        // Asked again, the archive add-on extracts the entry and declines it; the real file is then
        // for the other add-ons.
        if (track.archiveAddOn != nullptr && track.archiveAddOn->IsOur(track.path.c_str())) {
            player = track.archiveAddOn;
        }
        for (size_t i = 0; player == nullptr && i < fPlugins.size(); i++) {
            if (fPlugins[i] != track.archiveAddOn && fPlugins[i]->IsOur(track.path.c_str())) {
                player = fPlugins[i];
            }
        }
    }
    if (player == nullptr) {
        if (track.named) {
            fErr << "kestrune-play: " << label << ": no add-on can play it\n";
            fStats.failed++;
        } else {
            fErr << "kestrune-play: " << label << ": skipped, no add-on plays it"
                 << (name.empty() ? " (a folder entry)" : "") << "\n";
            fStats.skipped++;
        }
        return;
    }

    PlayerInfoStruct info;
    std::memset(&info, 0, sizeof(info));
    if (!player->InitPlaying(track.path.c_str(), &info)) {
        player->CleanupPlaying();
        fErr << "kestrune-play: " << label << ": failed, the add-on cannot start it\n";
        fStats.failed++;
        return;
    }
    if (info.bitsPerSample != 16 || info.channels < 1 || info.channels > 64 || info.sampleRate < 1 ||
        info.sampleRate > 1000000) {
        player->CleanupPlaying();
        fErr << "kestrune-play: " << label << ": failed, unusable format (" << info.sampleRate << " Hz, "
             << info.channels << " channels, " << info.bitsPerSample << " bits)\n";
        fStats.failed++;
        return;
    }
    std::string error;
    if (sink.Open(info, int(index + 1), width, name, error) != B_OK) {
        player->CleanupPlaying();
        fErr << "kestrune-play: " << label << ": failed, " << error << "\n";
        fStats.failed++;
        return;
    }

    const int frameBytes = info.channels * 2;
    const int bufferBytes = kBufferBytes - kBufferBytes % frameBytes;
    std::vector<char> buffer(bufferBytes);
    // An add-on may hand out a count that splits a frame; the rest waits for the next buffer.
    std::vector<char> pending;
    TTrackProgress progress(fOut, fTerminal, label, info.frameCount, info.sampleRate);
    int64 frames = 0;
    bool complete = false;
    bool failed = false;
    progress.Update(0);
    for (;;) {
        if (stop != nullptr && stop->load()) {
            fStats.interrupted = true;
            break;
        }
        char* data = buffer.data();
        int count = player->GetAudio(&data, bufferBytes);
        if (count == 0) {
            complete = true;
            break;
        }
        if (count < 0 || count > bufferBytes || data == nullptr) {
            error = "decoding failed";
            failed = true;
            break;
        }
        pending.insert(pending.end(), data, data + count);
        const int whole = int(pending.size()) - int(pending.size()) % frameBytes;
        if (whole > 0) {
            if (sink.Write(pending.data(), whole, error) != B_OK) {
                failed = true;
                break;
            }
            pending.erase(pending.begin(), pending.begin() + whole);
            frames += whole / frameBytes;
            progress.Update(frames);
        }
    }
    player->CleanupPlaying();
    std::string closeError;
    if (sink.Close(complete && !failed, closeError) != B_OK && !failed) {
        error = closeError;
        failed = true;
    }
    const double seconds = double(frames) / info.sampleRate;
    if (failed) {
        progress.Finish("failed after " + TTrackProgress::FormatTime(seconds) + ": " + error);
        fStats.failed++;
    } else if (fStats.interrupted) {
        progress.Finish("stopped at " + TTrackProgress::FormatTime(seconds));
    } else {
        progress.Finish(std::string(sink.Verb()) + " " + TTrackProgress::FormatTime(seconds) + " (" +
                        std::to_string(info.sampleRate) + " Hz, " + std::to_string(info.channels) +
                        (info.channels == 1 ? " channel)" : " channels)"));
        fStats.played++;
        fStats.seconds += seconds;
    }
}

void THostPlayer::PrintSummary(const char* verb) {
    fOut << fStats.played << " " << verb << ", " << fStats.skipped << " skipped, " << fStats.failed
         << " failed, " << TTrackProgress::FormatTime(fStats.seconds) << " in total"
         << (fStats.interrupted ? " (interrupted)" : "") << "\n"
         << std::flush;
}

void THostPlayer::CleanupPlugins() {
    for (InputPlugin* plugin : fPlugins) {
        plugin->Cleanup();
    }
}

int THostPlayer::ExitStatus() const {
    if (fStats.interrupted) {
        return 130;
    }
    return fStats.failed > 0 ? 1 : 0;
}
