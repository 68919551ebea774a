#include <host/TArchiveHost.h>

#include <exception>
#include <new>

#include <plugin/api/archive_protocol.h>

#include <app/Looper.h>
#include <kernel/OS.h>

namespace {

// How long a host waiting for a listing's entries waits before it looks whether the listing ended.
constexpr bigtime_t kListingLook = 1000;

} // namespace

bool TOfferAnswer::Announced() const {
    for (const TGroup& group : groups) {
        if (group.announced) {
            return true;
        }
    }
    return false;
}

TArchiveHost::TArchiveHost() {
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

TArchiveHost::~TArchiveHost() {
    FinishAhead();
    if (fLooper != nullptr) {
        fLooper->Lock();
        fLooper->RemoveHandler(fHandler);
        // Quit on a locked looper from another thread ends its thread and deletes it.
        fLooper->Quit();
    }
    delete fHandler;
}

void TArchiveHost::SetPlugins(const std::vector<InputPlugin*>& plugins) {
    fPlugins = plugins;
    for (InputPlugin* plugin : fPlugins) {
        plugin->hostHandler = fHandler;
    }
}

TOfferAnswer TArchiveHost::Offer(InputPlugin* plugin, const std::string& path) {
    TOfferAnswer answer;
    answer.claimed = plugin->IsOur(path.c_str());
    Collect(plugin, &answer);
    return answer;
}

void TArchiveHost::Collect(InputPlugin* plugin, TOfferAnswer* answer) {
    // Entries are admitted as they arrive, while the listing threads post, so that the admission
    // overlaps the reading of the archive. Whether a listing thread still lives is looked at after
    // each batch and every kListingLook without one; no thread is started for it, since one started
    // when memory runs out could not even be waited for.
    while (find_thread(kListingThreadName) >= 0) {
        Take(plugin, fHandler->WaitForEvents(kListingLook), answer);
    }
    fHandler->Sync();
    Take(plugin, fHandler->TakeEvents(), answer);
}

void TArchiveHost::Take(InputPlugin* plugin, std::vector<THostEvent>&& events, TOfferAnswer* answer) {
    for (THostEvent& event : events) {
        if (event.what == kMsgArchiveFound) {
            TOfferAnswer::TGroup group;
            group.announced = true;
            group.archive = std::move(event.fileName);
            group.translator = std::move(event.translator);
            answer->groups.push_back(std::move(group));
        } else if (event.what == kMsgEntryFailed) {
            answer->failures.push_back(std::move(event));
        } else if (event.what == kMsgAddEntry) {
            // Admission: the add-on counts on being asked once about each entry as it arrives. Its
            // answer does not matter here; the entry is played (and extracted) later.
            plugin->IsOur(event.fileName.c_str());
            if (answer->groups.empty()) {
                answer->groups.push_back(TOfferAnswer::TGroup());
            }
            const bool folder = event.fileName.ends_with("/") || event.entryPath.ends_with("/");
            answer->groups.back().entries.Add(event.fileName, event.entryPath, folder);
            if (!event.nameCharset.empty()) {
                answer->groups.back().nameCharset = event.nameCharset;
            }
        }
    }
}

TExtraction TArchiveHost::Extract(const TTrack& track) {
    TExtraction extraction;
    if (track.archiveAddOn == nullptr) {
        return extraction;
    }
    // Asked again, the archive add-on extracts the entry and declines it; the real file is then for
    // the other add-ons. When the extraction fails it may say why (904), through the looper. An
    // entry that is itself an archive is announced and listed like an offered one (903, 902s).
    extraction.claimed = track.archiveAddOn->IsOur(track.path.c_str());
    TOfferAnswer answer;
    Collect(track.archiveAddOn, &answer);
    for (const THostEvent& event : answer.failures) {
        if (event.fileName == track.path) {
            extraction.failed = true;
            extraction.reason = event.reason;
            extraction.cause = event.cause;
        } else {
            // About something else (the work folder, say): told on the host's thread when taken.
            extraction.warnings.push_back(event);
        }
    }
    extraction.inner = std::move(answer.groups);
    return extraction;
}

void TArchiveHost::ExtractAhead(size_t position, const TTrack& track, const InputPlugin* playing) {
    if (track.archiveAddOn == nullptr || track.archiveAddOn == playing ||
        (fAhead != nullptr && fAhead->position == position && fAhead->path == track.path)) {
        return;
    }
    FinishAhead();
    // Without memory or threads to spare, nothing is made ahead: the entry is extracted when its
    // turn comes.
    try {
        fAhead = std::make_unique<TAhead>();
        fAhead->position = position;
        fAhead->path = track.path;
        TAhead* ahead = fAhead.get();
        // The worker owns its copy of the track, so the playlist may grow while it runs.
        ahead->thread = std::thread([this, ahead, track] {
            // The thread's edge: whatever runs out fails this entry, never the program.
            try {
                ahead->extraction = Extract(track);
            } catch (const std::bad_alloc&) {
                ahead->extraction.failed = true;
                ahead->extraction.reason = "out of memory";
            } catch (const std::exception& error) {
                ahead->extraction.failed = true;
                ahead->extraction.reason = error.what();
            }
        });
    } catch (const std::exception&) {
        fAhead.reset();
    }
}

TExtraction TArchiveHost::TakeExtraction(size_t position, const TTrack& track) {
    if (fAhead != nullptr) {
        WaitAhead();
        std::unique_ptr<TAhead> ahead = std::move(fAhead);
        if (ahead->position == position && ahead->path == track.path) {
            return std::move(ahead->extraction);
        }
    }
    return Extract(track);
}

void TArchiveHost::FinishAhead() {
    WaitAhead();
    fAhead.reset();
}

void TArchiveHost::WaitAhead() {
    if (fAhead != nullptr && fAhead->thread.joinable()) {
        fAhead->thread.join();
    }
}

InputPlugin* TArchiveHost::FindPlayer(const TTrack& track, const TExtraction& extraction) const {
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

void TArchiveHost::AbortPlugins() {
    for (InputPlugin* plugin : fPlugins) {
        plugin->AbortPlaying();
    }
}

void TArchiveHost::CleanupPlugins() {
    FinishAhead();
    for (InputPlugin* plugin : fPlugins) {
        plugin->Cleanup();
    }
}
