#pragma once
/// The player core: the archive host that speaks to the add-ons, the playlist builder and the
/// playback loop, over one playlist, telling every outcome to the observers that subscribe.
/// Its threads are described in host/TArchiveHost.h.

#include <host/TArchiveHost.h>
#include <host/TAudioSink.h>
#include <host/TPlaybackLoop.h>
#include <host/TPlayerControl.h>
#include <host/TPlayerEvents.h>
#include <host/TPlaylist.h>
#include <host/TPlaylistBuilder.h>

#include <plugin/api/archive_protocol.h>

#include <atomic>
#include <vector>

/// How the player orders and plays what it is given: the loop's settings and the builder's.
struct THostSettings : TLoopSettings {
    /// Each archive's tracks in natural order of their in-archive paths; false keeps archive order.
    bool sortEntries = true;
    /// The files are added for a listing: a named file no add-on claims is told as no archive.
    bool listing = false;
    /// How many archives deep archives inside archives are expanded (0: none); the archive add-on
    /// goes as deep as kArchiveDepthVariable says, which a front end sets to the same.
    int archiveDepth = kDefaultArchiveDepth;
};

/// The host: its add-ons, the playlist, and the parts that fill and play it.
class THostPlayer {
public:
    THostPlayer();
    /// Quits the looper. The add-on objects must be gone (or never post again) by then.
    ~THostPlayer() = default;
    THostPlayer(const THostPlayer&) = delete;
    THostPlayer& operator=(const THostPlayer&) = delete;

    /// B_OK when the looper runs.
    status_t InitCheck() const { return fHost.InitCheck(); }
    /// Gives each add-on the host's handler; they are asked in this order.
    void SetPlugins(const std::vector<InputPlugin*>& plugins) { fHost.SetPlugins(plugins); }
    /// Applies to the paths added and the runs played afterwards.
    void SetSettings(const THostSettings& settings);
    /// Where requests during playing come from (keys on a terminal); null for none. Not owned.
    void SetControl(TPlayerControl* control) { fLoop.SetControl(control); }
    /// The flag a stop request raises while paths are added (TPlaylistBuilder::SetStopFlag).
    void SetStopFlag(const std::atomic<bool>* stop) { fBuilder.SetStopFlag(stop); }
    /// Where the answers to an archive add-on's password questions come from (a prompt, a dialog, a
    /// file); null for none, when encrypted entries fail as such. Not owned.
    void SetPasswordSource(TPasswordSource* source) { fHost.SetPasswordSource(source); }
    /// observer hears every event from now on (not while PlayAll runs); not owned.
    void Subscribe(TPlayerObserver* observer) { fEvents.Subscribe(observer); }
    /// observer hears no more (not while PlayAll runs).
    void Unsubscribe(TPlayerObserver* observer) { fEvents.Unsubscribe(observer); }

    /// Adds a file, a folder or a playlist (TPlaylistBuilder::AddPath) and tells the tracks it
    /// brought (TracksAdded). Not while PlayAll runs: then a control's kAddPaths adds them.
    void AddPath(const std::string& path);
    /// Offers one file to the add-ons (TPlaylistBuilder::OfferFile).
    void OfferFile(const std::string& path, bool named) { fBuilder.OfferFile(path, named); }
    /// Tells every archive's entries (a listing run; TPlaylistBuilder::ListArchives).
    void ListArchives();
    /// Plays every track into sink and tells the summary; stops at the next buffer once *stop is true.
    void PlayAll(TAudioSink& sink, const std::atomic<bool>* stop);
    /// Calls Cleanup on every add-on.
    void CleanupPlugins() { fHost.CleanupPlugins(); }
    /// Calls AbortPlaying on every add-on, which stops an extraction or a track in progress. Meant
    /// for another thread while the host's thread plays (the archive and decoder add-ons only raise
    /// a flag there); not while SetPlugins runs.
    void AbortPlugins() { fHost.AbortPlugins(); }

    const std::vector<TTrack>& Playlist() const { return fPlaylist.tracks; }
    const std::vector<TArchiveListing>& Archives() const { return fPlaylist.archives; }
    const TPlayStats& Stats() const { return fEvents.Stats(); }
    /// What the add-on that plays a plain file says of it (GetSongInfo: its length, its title);
    /// false for an archive entry, which is not extracted yet, or when the add-on cannot tell. Not
    /// while PlayAll runs: the add-on takes one caller at a time.
    bool SongInfo(size_t track, PlayerInfoStruct& info) const;
    /// 0 when all went well; 1 after a failure or when nothing at all was played (or listed);
    /// 130 when stopped.
    int ExitStatus() const;

private:
    TArchiveHost fHost;
    TPlaylist fPlaylist;
    TPlayerEvents fEvents;
    TPlaylistBuilder fBuilder;
    TPlaybackLoop fLoop;
    /// What ExitStatus judges: a listing run counts listed entries, a playing run played tracks.
    bool fListed = false;
    bool fPlaying = false;
};
