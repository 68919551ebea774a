#include <host/TPlaybackLoop.h>

#include <host/TArchiveHost.h>
#include <host/TPlayerEvents.h>
#include <host/sample_format.h>
#include <host/track_names.h>

#include <support/printable_text.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>

namespace {

// Bytes asked of GetAudio at a time, at most: a few thousand frames, so Ctrl-C is noticed quickly.
constexpr int kBufferBytes = 16384;

} // namespace

// What one track's playing went through, from its start to its end.
struct TPlaybackLoop::TPlayback {
    TTrackTurn turn;
    TTrackEnd end = TTrackEnd::kComplete;
    bool paused = false;
    InputPlugin* player = nullptr;
    PlayerInfoStruct info{};
    /// Where it is, and how much of it was heard (a seek moves the one, not the other).
    int64 frames = 0;
    int64 heard = 0;
    bool started = false;
    bool complete = false;
    bool failed = false;
    TFailure failure;
    /// A cue track: its first frame in the image (frames count from there), and whether the image
    /// is left open for the next track when this one has played out.
    int64 spanStart = 0;
    bool spanned = false;
    /// The whole image's length in frames (-1 unknown), kept for the next track of the image.
    int64 fileFrames = -1;
    /// Decoded sound that comes before any new GetAudio: what the track before decoded past its end.
    std::vector<char> carry;
};

TPlaybackLoop::TPlaybackLoop(const TPlaylist& playlist, TArchiveHost& host, TPlayerEvents& events)
    : fPlaylist(playlist), fHost(host), fEvents(events) {}

void TPlaybackLoop::Play(TAudioSink& sink, const std::atomic<bool>* stop) {
    fEvents.NoteRunStarted();
    fVerb = sink.Verb();
    fPaced = sink.Paced();
    PlayOrder(sink, stop);
    fEvents.Summary(fEvents.MakeSummary(fVerb));
}

bool TPlaybackLoop::Stopped(const std::atomic<bool>* stop) {
    if (stop != nullptr && stop->load()) {
        fEvents.NoteInterrupted();
        return true;
    }
    return false;
}

void TPlaybackLoop::PlayOrder(TAudioSink& sink, const std::atomic<bool>* stop) {
    fOrder = TracksOf(fSettings.order);
    if (fSettings.order.empty()) {
        fOrder.resize(fPlaylist.tracks.size());
        for (size_t i = 0; i < fOrder.size(); i++) {
            fOrder[i] = i;
        }
    }
    if (fSettings.shuffle) {
        std::shuffle(fOrder.begin(), fOrder.end(), std::mt19937(std::random_device()()));
    }
    if (fSettings.startTrack > 0 && fSettings.startTrack > fOrder.size()) {
        fEvents.StartRefused(fSettings.startTrack, fOrder.size());
        return;
    }
    fPosition = fSettings.startTrack > 0 ? fSettings.startTrack - 1 : 0;
    // A looping playlist in which nothing plays would go round for ever.
    int playedBefore = fEvents.Stats().played;
    while (fPosition < fOrder.size()) {
        if (Stopped(stop)) {
            break;
        }
        const TTrackEnd end = PlayTrack(fPosition, sink, stop);
        // A new order while it played moved it (fPosition follows).
        const size_t position = fPosition;
        if (end == TTrackEnd::kQuit) {
            fEvents.NoteQuit();
            break;
        }
        if (fEvents.Stats().interrupted || (fSettings.loop == TLoop::kTrack && end == TTrackEnd::kFailed)) {
            break;
        }
        const size_t next = NextPosition(position, end);
        if (next == 0 && position + 1 >= fOrder.size()) {
            if (fEvents.Stats().played == playedBefore) {
                break;
            }
            playedBefore = fEvents.Stats().played;
        }
        fPosition = next;
    }
    CloseImage();
    fHost.FinishAhead();
    std::string error;
    if (sink.End(error) != B_OK) {
        fEvents.RunFailed(TFailure{TFailureCause::kSink, error});
    }
}

size_t TPlaybackLoop::NextPosition(size_t position, TTrackEnd end) const {
    if (end == TTrackEnd::kPrevious) {
        return position > 0 ? position - 1 : 0;
    }
    if (end == TTrackEnd::kRemoved) {
        return position >= fOrder.size() && fSettings.loop == TLoop::kPlaylist ? 0 : position;
    }
    if (end == TTrackEnd::kComplete && fSettings.loop == TLoop::kTrack) {
        return position;
    }
    if (position + 1 >= fOrder.size() && fSettings.loop == TLoop::kPlaylist) {
        return 0;
    }
    return position + 1;
}

void TPlaybackLoop::ExtractAhead(size_t position, const InputPlugin* playing) {
    if (fSettings.prepareNext && fPaced && position < fOrder.size()) {
        fHost.ExtractAhead(position, fPlaylist.tracks[fOrder[position]], playing);
    }
}

TPlaybackLoop::TTrackEnd TPlaybackLoop::Refuse(TPlayback& playback, TTrackOutcome outcome,
                                               const TFailure& failure) {
    TTrackResult result;
    result.turn = playback.turn;
    result.outcome = outcome;
    result.failure = failure;
    result.verb = fVerb;
    fEvents.TrackEnded(result);
    return TTrackEnd::kFailed;
}

bool TPlaybackLoop::StartTrack(TPlayback& playback, const TTrack& track, TFailure& failure) {
    PlayerInfoStruct& info = playback.info;
    std::memset(&info, 0, sizeof(info));
    // The widest samples the sinks take; an add-on hands out its source's depth up to this.
    info.bitsPerSample = 32;
    if (!playback.player->InitPlaying(track.path.c_str(), &info)) {
        playback.player->CleanupPlaying();
        failure = TFailure{TFailureCause::kCannotStart, {}};
        return false;
    }
    if (!is_supported_sample_bits(info.bitsPerSample) || info.channels < 1 || info.channels > 64 ||
        info.sampleRate < 1 || info.sampleRate > 1000000) {
        playback.player->CleanupPlaying();
        failure = TFailure{TFailureCause::kUnusableFormat, std::to_string(info.sampleRate) + " Hz, " +
                                                               std::to_string(info.channels) + " channels, " +
                                                               std::to_string(info.bitsPerSample) + " bits"};
        return false;
    }
    return true;
}

TPlaybackLoop::TTrackEnd TPlaybackLoop::PlayTrack(size_t position, TAudioSink& sink,
                                                  const std::atomic<bool>* stop) {
    // A copy: what the add-ons do while it plays may add to the playlist.
    const TTrack track = fPlaylist.tracks[fOrder[position]];
    TPlayback playback;
    playback.turn = TTrackTurn{fOrder[position], position, fOrder.size(),
                               track_shown_name(track, fSettings.virtualPaths)};

    const TExtraction extraction = fHost.TakeExtraction(position, track);
    for (const THostEvent& event : extraction.warnings) {
        fEvents.AddOnNote(event.fileName, event.reason);
    }
    if (Stopped(stop)) {
        // Stopped while it was extracted: no failure of the entry's.
        return TTrackEnd::kFailed;
    }
    // What plays after this one, when it plays out (a repeated track is extracted already).
    const size_t following = NextPosition(position, TTrackEnd::kComplete);
    const bool prepare = following != position;
    if (extraction.failed) {
        if (prepare) {
            ExtractAhead(following, nullptr);
        }
        return Refuse(playback, TTrackOutcome::kFailed,
                      TFailure{TFailureCause::kCannotExtract, extraction.reason, extraction.cause});
    }
    // Fetched before the next entry's extraction starts: that worker is then the archive add-on's
    // only caller.
    const std::string cover = fSettings.covers ? FetchCover(track) : std::string();
    playback.player = fHost.FindPlayer(track, extraction);
    // The next entry is extracted while this one plays, so a solid archive costs no wait between them.
    if (prepare) {
        ExtractAhead(following, playback.player);
    }
    if (playback.player == nullptr) {
        return track.named
                   ? Refuse(playback, TTrackOutcome::kFailed, TFailure{TFailureCause::kNoAddOn, {}})
                   : Refuse(playback, TTrackOutcome::kSkipped, TFailure{TFailureCause::kNotPlayable, {}});
    }
    const TCueTrack* cue = track.cue != nullptr ? &track.cue->tracks[track.cueTrack] : nullptr;
    TFailure failure;
    // A cue track right after the one before it in the same image goes on from where that ended.
    const bool reused = cue != nullptr && ReuseImage(playback, track);
    if (!reused) {
        CloseImage();
        if (!StartTrack(playback, track, failure)) {
            return Refuse(playback, TTrackOutcome::kFailed, failure);
        }
    }
    if (cue != nullptr) {
        const TCueSpan span = cue_track_span(*track.cue, track.cueTrack, playback.info.sampleRate);
        const int64 end = span.endFrame >= 0 ? span.endFrame : playback.info.frameCount;
        if (!reused && span.startFrame > 0) {
            playback.player->JumpTo(int32(std::min<int64>(span.startFrame, INT32_MAX)));
        }
        fImage = TOpenImage();
        playback.fileFrames = playback.info.frameCount;
        playback.spanStart = span.startFrame;
        playback.spanned = span.endFrame >= 0;
        playback.info.frameCount = end >= 0 ? std::max<int64>(0, end - span.startFrame) : -1;
    }
    // A cue track is written under its own title; a "/" in it would name a folder.
    std::string sinkName = file_name_of(track.path);
    if (cue != nullptr && !cue->title.empty()) {
        sinkName = cue->title + ".wav";
        std::replace(sinkName.begin(), sinkName.end(), '/', '-');
    }
    std::string error;
    if (sink.Open(playback.info, int(position + 1), number_width(fPlaylist.tracks.size()), sinkName, error) !=
        B_OK) {
        playback.player->CleanupPlaying();
        return Refuse(playback, TTrackOutcome::kFailed, TFailure{TFailureCause::kSink, error});
    }
    playback.player->NewVolume(fVolume);
    playback.started = true;
    TTrackStart start{playback.turn, playback.info, playback.turn.name, {}};
    // The add-on's title, when its tags gave one ("Artist – Title"), rather than the file name; a cue
    // track's title and performer from its sheet.
    const std::string title(playback.info.title, strnlen(playback.info.title, sizeof(playback.info.title)));
    if (cue != nullptr && !cue->title.empty() && !fSettings.virtualPaths) {
        const std::string& performer = cue->performer.empty() ? track.cue->performer : cue->performer;
        start.title = printable_text(performer.empty() ? cue->title : performer + " – " + cue->title);
    } else if (!title.empty() && title != file_name_of(track.path) && !fSettings.virtualPaths) {
        start.title = printable_text(title);
    }
    start.cover = cover;
    fEvents.TrackStarted(start);
    StreamTrack(playback, sink, stop);
    if (playback.paused) {
        // Left while paused (next, previous, stop): a sink kept open for the next track must not
        // stay held, or that track's sound could not be written.
        playback.player->Pause(false);
        sink.Pause(false);
    }
    if (playback.spanned && playback.complete && !playback.failed && !Stopped(stop)) {
        KeepImage(playback, track);
    } else {
        playback.player->CleanupPlaying();
    }
    std::string closeError;
    if (sink.Close(playback.complete && !playback.failed, closeError) != B_OK && !playback.failed) {
        playback.failure = TFailure{TFailureCause::kSink, closeError};
        playback.failed = true;
    }
    TTrackResult result;
    result.turn = playback.turn;
    result.seconds = double(playback.frames) / playback.info.sampleRate;
    result.heardSeconds = double(playback.heard) / playback.info.sampleRate;
    result.started = true;
    result.sampleRate = playback.info.sampleRate;
    result.channels = playback.info.channels;
    result.verb = fVerb;
    if (playback.failed) {
        result.outcome = TTrackOutcome::kFailed;
        result.failure = playback.failure;
    } else if (fEvents.Stats().interrupted || playback.end != TTrackEnd::kComplete) {
        result.outcome = TTrackOutcome::kStopped;
    }
    fEvents.TrackEnded(result);
    return playback.failed ? TTrackEnd::kFailed : playback.end;
}

void TPlaybackLoop::TellTime(const TPlayback& playback) {
    fEvents.TrackTime(playback.turn, playback.frames, double(playback.frames) / playback.info.sampleRate);
}

void TPlaybackLoop::SeekTo(TPlayback& playback, int64 target) {
    target = std::max<int64>(target, 0);
    if (playback.info.frameCount > 0) {
        target = std::min(target, playback.info.frameCount);
    }
    target = std::min<int64>(target, INT32_MAX - playback.spanStart);
    playback.player->JumpTo(int32(playback.spanStart + target));
    playback.carry.clear();
    playback.frames = target;
    TellTime(playback);
}

bool TPlaybackLoop::HandleControl(TPlayback& playback, TAudioSink& sink, const std::atomic<bool>* stop) {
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
            fEvents.TrackPaused(playback.turn, playback.paused);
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
        case TPlayerCommand::kAddPaths:
            AddPaths(playback, request.paths);
            break;
        case TPlayerCommand::kSetOrder:
            if (!SetOrder(playback, request.order)) {
                playback.end = TTrackEnd::kRemoved;
                return false;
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
            fEvents.VolumeChanged(playback.turn, fVolume);
            break;
        }
    }
}

void TPlaybackLoop::AddPaths(const TPlayback& playback, const std::vector<std::string>& paths) {
    if (!fAddPath) {
        return;
    }
    // The builder asks every add-on, the archive add-on too, whose caller the worker extracting
    // ahead is until it is joined; what it made is kept.
    fHost.WaitAhead();
    const size_t before = fPlaylist.tracks.size();
    for (const std::string& path : paths) {
        fAddPath(path);
    }
    for (size_t i = before; i < fPlaylist.tracks.size(); i++) {
        fOrder.push_back(i);
    }
    // The track after this one may be one just added.
    PrepareFollowing(playback);
}

bool TPlaybackLoop::SetOrder(TPlayback& playback, const std::vector<size_t>& order) {
    const std::vector<size_t> old = std::move(fOrder);
    fOrder = TracksOf(order);
    // What was made ahead was for a place in the old order.
    fHost.FinishAhead();
    const auto at = std::find(fOrder.begin(), fOrder.end(), playback.turn.track);
    if (at != fOrder.end()) {
        fPosition = size_t(at - fOrder.begin());
        playback.turn.position = fPosition;
        PrepareFollowing(playback);
        return true;
    }
    // Removed while it played: the first track after it in the old order that is still there
    // plays next, or none.
    fPosition = fOrder.size();
    std::vector<size_t> placeOf(fPlaylist.tracks.size(), fOrder.size());
    for (size_t p = fOrder.size(); p-- > 0;) {
        placeOf[fOrder[p]] = p;
    }
    for (size_t p = playback.turn.position + 1; p < old.size(); p++) {
        if (old[p] < placeOf.size() && placeOf[old[p]] < fOrder.size()) {
            fPosition = placeOf[old[p]];
            break;
        }
    }
    return false;
}

std::vector<size_t> TPlaybackLoop::TracksOf(const std::vector<size_t>& order) const {
    std::vector<size_t> tracks;
    tracks.reserve(order.size());
    for (size_t index : order) {
        if (index < fPlaylist.tracks.size()) {
            tracks.push_back(index);
        }
    }
    return tracks;
}

void TPlaybackLoop::PrepareFollowing(const TPlayback& playback) {
    const size_t following = NextPosition(fPosition, TTrackEnd::kComplete);
    if (following != fPosition) {
        ExtractAhead(following, playback.player);
    }
}

void TPlaybackLoop::StreamTrack(TPlayback& playback, TAudioSink& sink, const std::atomic<bool>* stop) {
    const int frameBytes = playback.info.channels * sample_bytes(playback.info.bitsPerSample);
    // At most a twentieth of a second, too: a sink that takes a buffer at the pace of playing holds
    // the thread for as long as it plays, and a stop or a key must not wait a second at low rates.
    const int limit = std::min(kBufferBytes, std::max(1, playback.info.sampleRate / 20) * frameBytes);
    const int bufferBytes = std::max(frameBytes, limit - limit % frameBytes);
    std::vector<char> buffer(bufferBytes);
    // An add-on may hand out a count that splits a frame; the rest waits for the next buffer.
    std::vector<char> pending = std::move(playback.carry);
    playback.carry.clear();
    TellTime(playback);
    for (;;) {
        const int64 before = playback.frames;
        const bool goOn = HandleControl(playback, sink, stop);
        if (Stopped(stop) || !goOn) {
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
            if (!Stopped(stop)) {
                playback.complete = true;
            }
            return;
        }
        if (count < 0 || count > bufferBytes || data == nullptr) {
            playback.failure = TFailure{TFailureCause::kDecoding, {}};
            playback.failed = true;
            return;
        }
        pending.insert(pending.end(), data, data + count);
        int whole = int(pending.size()) - int(pending.size()) % frameBytes;
        // A cue track ends at its span's end; what lies past it is the next track's start.
        const bool atEnd =
            playback.spanned && whole / frameBytes >= playback.info.frameCount - playback.frames;
        if (atEnd) {
            whole = int(std::max<int64>(0, playback.info.frameCount - playback.frames)) * frameBytes;
        }
        if (whole > 0) {
            std::string error;
            if (sink.Write(pending.data(), whole, error) != B_OK) {
                playback.failure = TFailure{TFailureCause::kSink, error};
                playback.failed = true;
                return;
            }
            pending.erase(pending.begin(), pending.begin() + whole);
            playback.frames += whole / frameBytes;
            playback.heard += whole / frameBytes;
            TellTime(playback);
        }
        if (atEnd) {
            playback.carry = std::move(pending);
            playback.complete = true;
            return;
        }
    }
}

bool TPlaybackLoop::ReuseImage(TPlayback& playback, const TTrack& track) {
    if (fImage.player != playback.player || fImage.path != track.path) {
        return false;
    }
    const TCueSpan span = cue_track_span(*track.cue, track.cueTrack, fImage.info.sampleRate);
    if (span.startFrame != fImage.nextFrame) {
        return false;
    }
    playback.info = fImage.info;
    playback.carry = std::move(fImage.carry);
    return true;
}

void TPlaybackLoop::KeepImage(TPlayback& playback, const TTrack& track) {
    fImage.player = playback.player;
    fImage.path = track.path;
    fImage.info = playback.info;
    // The whole file's length again: each track takes its own span of it.
    fImage.info.frameCount = playback.fileFrames;
    fImage.nextFrame = playback.spanStart + playback.frames;
    fImage.carry = std::move(playback.carry);
}

void TPlaybackLoop::CloseImage() {
    if (fImage.player != nullptr) {
        fImage.player->CleanupPlaying();
    }
    fImage = TOpenImage();
}

std::string TPlaybackLoop::FetchCover(const TTrack& track) {
    // The picture the file carries comes first; the track is extracted by now.
    std::string embedded = fCovers.Write(track.path);
    if (!embedded.empty() || track.cover.empty() || track.archiveAddOn == nullptr) {
        return embedded.empty() ? track.cover : embedded;
    }
    TTrack picture;
    picture.path = track.cover;
    picture.archiveAddOn = track.archiveAddOn;
    return fHost.Extract(picture).failed ? std::string() : track.cover;
}
