#pragma once
/// The host side of the input add-on contract: offers files to the add-ons, takes in the entries an
/// archive add-on posts, and plays the playlist into a sink.
///
/// Add-on operations are called from the thread that calls THostPlayer, with one exception: while a
/// track plays, a worker asks the archive add-on to extract the next entry. Each add-on still sees one
/// caller at a time: the worker talks only to the archive add-on, and only while the playing track's
/// add-on is another one; it is joined before the host's thread asks the archive add-on anything.
/// Messages from the add-ons arrive on the host's looper and are queued (THostHandler) until taken.
///
/// Waiting for a listing: an archive add-on answers IsOur on an archive with 903 and then posts the
/// archive's entries as 902 from its listing thread, which ends without another message (also when
/// the listing fails). After every IsOur the host therefore waits until no listing thread lives
/// (the archive add-on names them kListingThreadName; a thread's 902s are all posted before it
/// ends), then sends a marker through its own looper queue, behind every 902 posted so far. When
/// the marker arrives, the listing is complete. No time-out is involved, so the playlist is the same
/// on every run. Waiting after each file keeps one archive's entries together and in entry order,
/// and no entry is still waiting for its admission when a track is played.

#include <host/TAudioSink.h>
#include <host/TPlayerControl.h>
#include <host/TPlayerObserver.h>
#include <plugin/api/InputPlugin.h>

#include <atomic>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

class BLooper;
class THostHandler;
struct THostEvent;

/// One playlist entry.
struct TTrack {
    std::string path;
    /// The archive it came from (as its 903 named it); empty for a plain file.
    std::string archive;
    /// The entry's whole path inside its archive (UTF-8), when the add-on's 902 carried it.
    std::string entryPath;
    /// The add-on that posted it (asked again, to extract it, before it plays); null for a plain file.
    InputPlugin* archiveAddOn = nullptr;
    /// The add-on that claimed a plain file.
    InputPlugin* player = nullptr;
    /// Named by the user on the command line: if nothing plays it, that is a failure.
    bool named = false;
};

/// One entry of an archive as its add-on posted it.
struct TListedEntry {
    /// The virtual entry path (902's file name).
    std::string path;
    /// The in-archive path, empty when the add-on sent none.
    std::string entryPath;
    /// A folder entry: listed, never a track.
    bool folder = false;
};

/// An archive that an add-on announced with 903, and where its tracks sit in the playlist.
struct TArchiveListing {
    std::string path;
    size_t firstTrack = 0;
    /// Tracks of this archive (its entries less the folder entries).
    size_t trackCount = 0;
    /// Every entry, folder entries included, in archive order.
    std::vector<TListedEntry> entries;
    /// Why the listing failed (the add-on's 904 about the archive); empty when it did not.
    std::string failure;
};

/// What plays again.
enum class TLoop { kNone, kPlaylist, kTrack };

/// How the player orders and shows what it plays.
struct THostSettings {
    /// Each archive's tracks in natural order of their in-archive paths; false keeps archive order.
    bool sortEntries = true;
    /// Names shown as the virtual entry paths instead of the in-archive paths.
    bool virtualPaths = false;
    /// No track lines or summary, only failures.
    bool quiet = false;
    /// Also tells what is not a track (folder entries).
    bool verbose = false;
    /// Extract the next archive entry while a track plays (off only to measure what it saves).
    bool prepareNext = true;
    /// The volume the add-ons start each track with, 0 to 100 (NewVolume).
    int volume = 100;
    /// Play the tracks in a random order.
    bool shuffle = false;
    TLoop loop = TLoop::kNone;
    /// The playlist number (from 1) to start at; 0 for the first.
    size_t startTrack = 0;
    /// The files are added for a listing: a named file no add-on claims is told as no archive.
    bool listing = false;
};

/// What happened to the tracks.
struct TPlayStats {
    int played = 0;
    int skipped = 0;
    int failed = 0;
    double seconds = 0;
    bool interrupted = false;
    /// Entries printed by PrintListing.
    int listed = 0;
    /// The user quit (q): what was left unplayed is no failure.
    bool quit = false;
};

/// The host: its looper, its handler, the add-ons it asks and the playlist.
class THostPlayer {
public:
    /// out gets the listing, the progress and the summary; err gets notes and failures. terminal
    /// tells whether out is a terminal (progress bars) or not (one line per track).
    THostPlayer(std::ostream& out, std::ostream& err, bool terminal);
    /// Quits the looper. The add-on objects must be gone (or never post again) by then.
    ~THostPlayer();
    THostPlayer(const THostPlayer&) = delete;
    THostPlayer& operator=(const THostPlayer&) = delete;

    /// B_OK when the looper runs.
    status_t InitCheck() const { return fInit; }
    /// Gives each add-on the host's handler; they are asked in this order.
    void SetPlugins(const std::vector<InputPlugin*>& plugins);
    /// Applies to the paths added afterwards and to what is printed.
    void SetSettings(const THostSettings& settings) {
        fSettings = settings;
        fVolume = settings.volume;
    }
    /// Where requests during playing come from (keys on a terminal); null for none. Not owned.
    void SetControl(TPlayerControl* control) { fControl = control; }
    /// Who hears of each track's start, time and outcome while PlayAll runs; null for none. Not owned.
    void SetObserver(TPlayerObserver* observer) { fObserver = observer; }

    /// Adds a file (offered to the add-ons) or a folder (its files, sorted, sub-folders included) from
    /// the command line; an m3u or m3u8 playlist adds the paths it lists, relative ones taken from
    /// its folder. A missing path is a failure.
    void AddPath(const std::string& path);
    /// Offers one file to the add-ons in turn: the first that claims it plays it; an archive comes
    /// back as its entries. named: the user gave this file, so nothing playing it is a failure.
    void OfferFile(const std::string& path, bool named);

    /// Prints every archive's entries to out, one per line, in archive order: the in-archive paths
    /// (the virtual entry paths with THostSettings::virtualPaths). A named file that is no archive
    /// is a failure.
    void PrintListing();
    /// Plays every track into sink; stops at the next buffer once *stop is true.
    void PlayAll(TAudioSink& sink, const std::atomic<bool>* stop);
    /// Prints the final summary to out.
    void PrintSummary(const char* verb);
    /// Calls Cleanup on every add-on.
    void CleanupPlugins();
    /// Calls AbortPlaying on every add-on, which stops an extraction or a track in progress. Meant
    /// for another thread while the host's thread plays (the archive and decoder add-ons only raise
    /// a flag there); not while SetPlugins runs.
    void AbortPlugins();

    const std::vector<TTrack>& Playlist() const { return fTracks; }
    const std::vector<TArchiveListing>& Archives() const { return fArchives; }
    const TPlayStats& Stats() const { return fStats; }
    /// What the add-on that plays a plain file says of it (GetSongInfo: its length, its title);
    /// false for an archive entry, which is not extracted yet, or when the add-on cannot tell. Not
    /// while PlayAll runs: the add-on takes one caller at a time.
    bool SongInfo(size_t track, PlayerInfoStruct& info) const;
    /// 0 when all went well; 1 after a failure or when nothing at all was played (or listed);
    /// 130 when stopped.
    int ExitStatus() const;

    /// How a name is shown: the in-archive path, else the file name (or the virtual path with
    /// THostSettings::virtualPaths), control characters escaped.
    std::string ShownName(const std::string& path, const std::string& entryPath) const;

private:
    struct TPlayback;
    /// What asking the archive add-on for an entry gave.
    struct TExtraction {
        /// The add-on claimed the entry (it plays it itself).
        bool claimed = false;
        /// Why the extraction failed (its 904), empty when it did not.
        std::string failure;
        /// 904s about other names (the work folder), told once the extraction is taken.
        std::vector<THostEvent> warnings;
    };
    /// The next track's extraction, running on a worker while the current track plays.
    struct TPrepared {
        /// Its place in the play order.
        size_t position = 0;
        std::thread thread;
        TExtraction extraction;
    };

    bool CollectListing(InputPlugin* asked, const std::string& offered);
    bool IsKnownName(const std::string& path) const;
    void PrintWarning(const THostEvent& event);
    void AddListedEntry(TArchiveListing* archive, InputPlugin* asked, const THostEvent& event);
    void ReportListing(const std::string& path, bool named, bool announced);
    /// How a track's playing ended, and so where the playlist goes on.
    enum class TTrackEnd { kComplete, kFailed, kNext, kPrevious, kQuit };

    TTrackEnd PlayTrack(size_t position, TAudioSink& sink, const std::atomic<bool>* stop);
    size_t NextPosition(size_t position, TTrackEnd end) const;
    std::string ProgressName(const TTrack& track, const PlayerInfoStruct& info) const;
    bool HandleControl(TPlayback& playback, TAudioSink& sink, const std::atomic<bool>* stop);
    std::string TrackLabel(size_t position) const;
    void SeekTo(TPlayback& playback, int64 target);
    void TellEnd(size_t position, TTrackOutcome outcome, const std::string& reason, double seconds);
    TExtraction ExtractEntry(const TTrack& track);
    TExtraction TakePrepared(size_t position);
    void PrepareNext(size_t position, const InputPlugin* playing);
    void FinishPreparing();
    InputPlugin* FindPlayer(const TTrack& track, const TExtraction& extraction);
    bool StartTrack(InputPlugin* player, const TTrack& track, PlayerInfoStruct& info, std::string& error);
    void StreamTrack(TPlayback& playback, TAudioSink& sink, const std::atomic<bool>* stop);
    void ReportTrack(const TPlayback& playback, TAudioSink& sink);
    void ExpandFolder(const std::string& folder);
    void ReadPlaylist(const std::string& playlist);
    std::string TakeFailure(const std::string& path);

    std::ostream& fOut;
    std::ostream& fErr;
    bool fTerminal;
    status_t fInit = B_ERROR;
    BLooper* fLooper = nullptr;
    THostHandler* fHandler = nullptr;
    std::vector<InputPlugin*> fPlugins;
    std::vector<TTrack> fTracks;
    /// The order PlayAll plays fTracks in (shuffled or not); positions in it are what "NN/MM" counts.
    std::vector<size_t> fOrder;
    std::vector<TArchiveListing> fArchives;
    /// Reasons from 904 not yet told, by the path they name.
    std::map<std::string, std::string> fFailures;
    THostSettings fSettings;
    std::unique_ptr<TPrepared> fPrepared;
    TPlayerControl* fControl = nullptr;
    TPlayerObserver* fObserver = nullptr;
    int fVolume = 100;
    TPlayStats fStats;
    /// What ExitStatus judges: a listing run counts listed entries, a playing run played tracks.
    bool fListed = false;
    bool fPlaying = false;
    int fPlaylistDepth = 0;
};
