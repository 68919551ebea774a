#pragma once
/// The host's side of the archive protocol: it offers files to the add-ons, collects what an archive
/// add-on posts (903, 902, 904), admits each entry, and asks for an entry's extraction, now or ahead
/// on a worker while another track plays.
///
/// Add-on operations are called from the thread that calls TArchiveHost, with one exception: the
/// worker that extracts ahead. Each add-on still sees one caller at a time: the worker talks only to
/// the archive add-on, and only while the playing track's add-on is another one; it is joined before
/// the host's thread asks the archive add-on anything. Messages from the add-ons arrive on the host's
/// looper and are queued (THostHandler) until taken.
///
/// Waiting for a listing: an archive add-on answers IsOur on an archive with 903 and then posts the
/// archive's entries as 902 from its listing thread, which ends without another message (also when
/// the listing fails). After every IsOur the host therefore takes and admits what arrives until no
/// listing thread lives (the archive add-on names them kListingThreadName; a thread's 902s are all
/// posted before it ends; the host looks after each batch it takes, and every millisecond without
/// one), then sends a marker through its own looper queue, behind every 902 posted so far. When the
/// marker arrives, the listing is complete. Admitting while the listing goes on lets the add-on's
/// listing keep its backlog small and the admission overlap the reading of the archive. What is
/// collected does not depend on timing, so the playlist is the same on every run. Waiting after
/// each file keeps one archive's entries together and in entry order, and no entry is still waiting
/// for its admission when a track is played.

#include <host/THostHandler.h>
#include <host/TPlaylist.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

class BLooper;

/// What one add-on's answer to an offered file brought: entries in arrival order, grouped by the
/// archive (903) they follow.
struct TOfferAnswer {
    /// One 903 and the 902s after it; announced is false for entries posted before any 903.
    struct TGroup {
        bool announced = false;
        std::string archive;
        TListedEntries entries;
        /// The charset the entries' names were read in, as the first entry told it.
        std::string nameCharset;
        /// The translator that lists it, when its 903 said.
        std::string translator;
    };
    /// The add-on claimed the file (it plays it itself).
    bool claimed = false;
    std::vector<TGroup> groups;
    /// 904s of the answer, in arrival order.
    std::vector<THostEvent> failures;
    /// Whether the add-on announced an archive (903).
    bool Announced() const;
};

/// What asking the archive add-on for an entry gave.
struct TExtraction {
    /// The add-on claimed the entry (it plays it itself).
    bool claimed = false;
    /// The extraction failed: its 904 named the entry.
    bool failed = false;
    /// The 904's reason (possibly empty) and its cause (a TArchiveCause).
    std::string reason;
    int32 cause = 0;
    /// 904s about other names (the work folder), told once the extraction is taken.
    std::vector<THostEvent> warnings;
    /// The extracted entry is itself an archive: the add-on announced it (903) and listed it, and its
    /// entries have been admitted. Empty groups otherwise.
    std::vector<TOfferAnswer::TGroup> inner;
};

/// The looper the add-ons post to, the add-ons in the order they are asked, and the extraction ahead.
class TArchiveHost {
public:
    TArchiveHost();
    /// Joins the worker and quits the looper. The add-on objects must be gone (or never post again).
    ~TArchiveHost();
    TArchiveHost(const TArchiveHost&) = delete;
    TArchiveHost& operator=(const TArchiveHost&) = delete;

    /// B_OK when the looper runs.
    status_t InitCheck() const { return fInit; }
    /// Gives each add-on the host's handler; they are asked in this order.
    void SetPlugins(const std::vector<InputPlugin*>& plugins);
    const std::vector<InputPlugin*>& Plugins() const { return fPlugins; }

    /// Offers path to plugin and collects what it posted in answer, once its listing is complete;
    /// every 902 is admitted (asked about once) as it is taken.
    TOfferAnswer Offer(InputPlugin* plugin, const std::string& path);
    /// Asks the archive add-on of track for it again, which extracts it; nothing for a plain file.
    TExtraction Extract(const TTrack& track);
    /// Starts extracting track (a copy: the playlist may change meanwhile) on the worker, for the
    /// track at position of the play order; nothing when it is no entry or playing's own, or when
    /// that track at that position is made ahead already. Only this worker talks to the archive
    /// add-on until it is taken.
    void ExtractAhead(size_t position, const TTrack& track, const InputPlugin* playing);
    /// The extraction of track at position: the one made ahead when it was for that position, else
    /// one made now. Joins the worker either way.
    TExtraction TakeExtraction(size_t position, const TTrack& track);
    /// Joins the worker, dropping what it made.
    void FinishAhead();
    /// Joins the worker and keeps what it made for TakeExtraction: the host's thread may then ask
    /// the archive add-on itself (to add paths while a track plays).
    void WaitAhead();
    /// The add-on that plays track: its own, the archive add-on when it claimed the extracted entry,
    /// else the first other add-on that claims the extracted file; null for none.
    InputPlugin* FindPlayer(const TTrack& track, const TExtraction& extraction) const;

    /// Where the answers to the add-ons' password questions come from; null for none. Not owned; it
    /// must outlive the add-ons' work.
    void SetPasswordSource(TPasswordSource* source) {
        if (fHandler != nullptr) {
            fHandler->SetPasswordSource(source);
        }
    }

    /// Calls AbortPlaying on every add-on (from any thread; not while SetPlugins runs).
    void AbortPlugins();
    /// Joins the worker and calls Cleanup on every add-on.
    void CleanupPlugins();

private:
    /// Waits until plugin's listings are complete and takes what it posted into *answer, admitting
    /// every 902.
    void Collect(InputPlugin* plugin, TOfferAnswer* answer);
    /// Takes events into *answer, admitting every 902.
    void Take(InputPlugin* plugin, std::vector<THostEvent>&& events, TOfferAnswer* answer);

    struct TAhead {
        size_t position = 0;
        std::string path;
        std::thread thread;
        TExtraction extraction;
    };

    status_t fInit = B_ERROR;
    BLooper* fLooper = nullptr;
    THostHandler* fHandler = nullptr;
    std::vector<InputPlugin*> fPlugins;
    std::unique_ptr<TAhead> fAhead;
};
