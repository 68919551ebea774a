/*
 * Ties the playlist builder and the playback loop to one playlist, one archive host and one set of
 * observers. Paths go through AddPath to the builder, the loop plays the tracks that result, and
 * ExitStatus judges the run by the event counts and by whether ListArchives or PlayAll was called.
 */
#include <host/THostPlayer.h>

#include <cstring>

THostPlayer::THostPlayer() : fBuilder(fPlaylist, fHost, fEvents), fLoop(fPlaylist, fHost, fEvents) {
    fLoop.SetPathAdder([this](const std::string& path) { AddPath(path); });
}

void THostPlayer::AddPath(const std::string& path) {
    // Tracks from this index on are the new ones: with 5 before and 8 after, observers get index 5
    // and copies of tracks 5 to 7.
    const size_t first = fPlaylist.tracks.size();
    fBuilder.AddPath(path);
    if (fPlaylist.tracks.size() > first) {
        fEvents.TracksAdded(first, std::vector<TTrack>(fPlaylist.tracks.begin() + std::ptrdiff_t(first),
                                                       fPlaylist.tracks.end()));
    }
}

void THostPlayer::SetSettings(const THostSettings& settings) {
    fBuilder.SetSettings(
        TBuildSettings{settings.sortEntries, settings.virtualPaths, settings.listing, settings.archiveDepth});
    fLoop.SetSettings(settings);
}

void THostPlayer::ListArchives() {
    fListed = true;
    fBuilder.ListArchives();
}

void THostPlayer::PlayAll(TAudioSink& sink, const std::atomic<bool>* stop) {
    fPlaying = true;
    fLoop.Play(sink, stop);
}

bool THostPlayer::SongInfo(size_t track, PlayerInfoStruct& info) const {
    if (track >= fPlaylist.tracks.size() || fPlaylist.tracks[track].player == nullptr) {
        return false;
    }
    std::memset(&info, 0, sizeof(info));
    info.bitsPerSample = 32;
    return fPlaylist.tracks[track].player->GetSongInfo(fPlaylist.tracks[track].path.c_str(), &info);
}

int THostPlayer::ExitStatus() const {
    const TPlayStats& stats = fEvents.Stats();
    // The order matters: an interrupted run gives 130 even when tracks failed too. Quitting before
    // any track played is no failure.
    if (stats.interrupted) {
        return 130;
    }
    if (stats.failed > 0) {
        return 1;
    }
    // A run that played (or listed) nothing did not do what the user asked.
    if ((fPlaying && stats.played == 0 && !stats.quit) || (fListed && stats.listed == 0)) {
        return 1;
    }
    return 0;
}
