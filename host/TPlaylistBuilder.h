#pragma once
/// Builds the playlist from what the user names: files (offered to the add-ons), folders (their
/// files, sorted, sub-folders after), m3u/m3u8 playlists (the paths they list) and archives, whose
/// entries take the archive's place. Every failure and skip is told to the events.

#include <host/TAlbumFolders.h>
#include <host/THostHandler.h>
#include <host/TPlaylist.h>

#include <plugin/api/archive_protocol.h>

#include <atomic>
#include <map>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

class TArchiveHost;
class TPlayerEvents;

/// How entries are ordered and named.
struct TBuildSettings {
    /// Each archive's tracks in natural order of their in-archive paths; false keeps archive order.
    bool sortEntries = true;
    /// Names shown as the virtual entry paths instead of the in-archive paths.
    bool virtualPaths = false;
    /// The files are added for a listing: a named file no add-on claims is told as no archive.
    bool listing = false;
    /// How many archives deep archives inside archives are expanded (0: none).
    int archiveDepth = kDefaultArchiveDepth;
};

/// Adds paths to a playlist through the archive host.
class TPlaylistBuilder {
public:
    /// playlist, host and events are not owned and outlive the builder.
    TPlaylistBuilder(TPlaylist& playlist, TArchiveHost& host, TPlayerEvents& events);

    void SetSettings(const TBuildSettings& settings) { fSettings = settings; }
    /// The flag a stop request (a signal) raises while paths are added; null for none. Not owned.
    void SetStopFlag(const std::atomic<bool>* stop) { fStop = stop; }

    /// Adds a file, a folder or a playlist the user named (relative to the working folder); a path
    /// that does not open is a failure.
    void AddPath(const std::string& path);
    /// Offers one file to the add-ons in turn: the first that claims it plays it; an archive comes
    /// back as its entries. named: the user gave this file, so nothing playing it is a failure.
    void OfferFile(const std::string& path, bool named);
    /// Tells each archive's entries, in archive order, as a listing run shows them; a named file that
    /// is no archive is a failure.
    void ListArchives();

private:
    void ExpandFolder(const std::string& folder);
    /// Enters path into the chain; false when it is open in it already.
    bool EnterChain(const std::string& path);
    void ReadPlaylist(const std::string& playlist);
    /// Adds archive and keeps of its tracks those with the entry paths named, in that order (a
    /// saved playlist's entries, host/playlist_file.h); a name it does not list is a failure.
    void AddArchiveEntries(const std::string& archive, const std::vector<std::string>& entries);
    /// Takes an answer's entries into the playlist; true when it announced an archive.
    bool TakeAnswer(struct TOfferAnswer& answer, InputPlugin* plugin, const std::string& offered);
    bool IsKnownName(const std::string& path) const;
    void SortArchive(const TArchiveListing& archive);
    void ReportListing(const std::string& path, bool named, bool announced);
    /// A cue sheet the user named: its image, split into the sheet's tracks.
    void AddCueSheet(const std::string& path);
    /// Replaces each track of archive (fPlaylist.archives' index) that is itself an archive by its
    /// tracks, in natural order, down to archiveDepth; level is archive's own depth (0 for one named).
    void ExpandNested(size_t archive, int level);

    TPlaylist& fPlaylist;
    TArchiveHost& fHost;
    TPlayerEvents& fEvents;
    TBuildSettings fSettings;
    const std::atomic<bool>* fStop = nullptr;
    TAlbumFolders fAlbums;
    /// The last announced archive's entries that are no tracks, for its album folders.
    std::vector<TAlbumFile> fAlbumFiles;
    /// Reasons from 904 not yet told, by the path they name.
    std::map<std::string, THostEvent> fFailures;
    int fPlaylistDepth = 0;
    /// The playlists and folders open in the chain being expanded, by identity.
    std::vector<std::pair<dev_t, ino_t>> fChain;
};
