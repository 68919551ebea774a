#include <host/TPlaylistBuilder.h>

#include <host/playlist_file.h>

#include <host/TArchiveHost.h>
#include <host/TPlayerEvents.h>
#include <host/album/album_files.h>
#include <host/album/album_text.h>

#include <host/natural_order.h>
#include <host/track_names.h>
#include <support/printable_text.h>

#include <plugin/api/archive_protocol.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>

namespace {

// Playlists that list each other end here instead of never.
constexpr int kMaxPlaylistDepth = 8;

bool is_playlist(const std::string& path) {
    std::string lower = file_name_of(path);
    for (char& c : lower) {
        c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return lower.ends_with(".m3u") || lower.ends_with(".m3u8");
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

// Whether an entry is extracted while the playlist is built, for the add-on to tell whether it is an
// archive (it identifies every extracted file by its content). Entries named like archives are (a box
// set of zips, a tarball of 7z), and so are entries whose names tell nothing of their kind (an inner
// zip called "CD1" or "disc1.dat"); a name that says audio (a track, a raw image a cue sheet names), or
// an album's picture, sheet or side file, is never extracted for that, so an ordinary album costs no
// extraction before its first track.
bool may_be_archive(const std::string& path, const std::string& entryPath) {
    std::string name = file_name_of(entryPath.empty() ? path : entryPath);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    // Sound files by the names their formats give them; a decoder reads them, no translator does.
    // Every other name may be an archive: one named as archives are (.zip, .tar.gz, ...), whose last
    // suffix is none of these, and one whose name tells nothing.
    static const char* const kAudioSuffixes[] = {
        "wav",  "wave", "flac", "fla",  "mp3",  "mp2", "mpa", "ogg", "oga", "opus", "spx",  "m4a", "m4b",
        "mp4",  "aac",  "aif",  "aiff", "aifc", "wv",  "ape", "mpc", "wma", "mka",  "webm", "dsf", "dff",
        "caf",  "au",   "snd",  "w64",  "rf64", "voc", "tta", "tak", "shn", "ac3",  "dts",  "amr", "mid",
        "midi", "mod",  "xm",   "s3m",  "it",   "ra",  "rm",  "ofr", "sd2", "bin",  "raw",  "pcm"};
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        const std::string_view suffix = std::string_view(name).substr(dot + 1);
        for (const char* known : kAudioSuffixes) {
            if (suffix == known) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

TPlaylistBuilder::TPlaylistBuilder(TPlaylist& playlist, TArchiveHost& host, TPlayerEvents& events)
    : fPlaylist(playlist), fHost(host), fEvents(events), fAlbums(playlist, host, events) {}

void TPlaylistBuilder::AddPath(const std::string& given) {
    const std::string path = absolute_path(given);
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        fEvents.PathFailed(given, TFailure{TFailureCause::kCannotOpen, std::strerror(errno)},
                           TTrackOutcome::kFailed);
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        ExpandFolder(path);
        return;
    }
    // Opening a FIFO, a socket or a device for reading may wait for ever; none of them holds a
    // track, so none is offered (also when a link names it).
    if (!S_ISREG(info.st_mode)) {
        fEvents.PathFailed(given, TFailure{TFailureCause::kNotRegularFile, {}}, TTrackOutcome::kFailed);
        return;
    }
    if (is_playlist(path)) {
        ReadPlaylist(path);
        return;
    }
    if (album_file_kind(path) == TAlbumFileKind::kCueSheet && !fSettings.listing) {
        AddCueSheet(path);
        return;
    }
    const size_t first = fPlaylist.tracks.size();
    OfferFile(path, true);
    // A FLAC named alone may carry its own cue sheet.
    if (!fSettings.listing && fPlaylist.tracks.size() == first + 1 &&
        fPlaylist.tracks.back().archive.empty()) {
        fAlbums.Apply(first, first + 1, std::string(), {}, false);
    }
}

void TPlaylistBuilder::AddCueSheet(const std::string& path) {
    TAlbumFile sheet{path, path, nullptr};
    std::string text;
    TCueSheet parsed;
    std::string error;
    // The sheet names its image; the image is offered as any file, then split by the sheet.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string charset;
    if (!decode_album_text(bytes, text, charset) || !parse_cue_sheet(text, parsed, error) ||
        parsed.files.empty()) {
        fEvents.PathFailed(path, TFailure{TFailureCause::kNoAddOn, error}, TTrackOutcome::kFailed);
        return;
    }
    // The image as the sheet names it, else the file beside the sheet with the same stem: rippers
    // name the WAV they wrote, which was compressed afterwards.
    std::string image = parsed.files.front();
    std::replace(image.begin(), image.end(), '\\', '/');
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    image = folder + image.substr(image.rfind('/') + 1);
    struct stat info;
    if (stat(image.c_str(), &info) != 0) {
        const std::string stem = file_name_of(image).substr(0, file_name_of(image).rfind('.'));
        if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name.rfind('.') == stem.size() && name.compare(0, stem.size(), stem) == 0 &&
                    album_file_kind(name) == TAlbumFileKind::kMaybeAudio) {
                    image = folder + name;
                    break;
                }
            }
            closedir(dir);
        }
    }
    const size_t first = fPlaylist.tracks.size();
    OfferFile(image, true);
    if (fPlaylist.tracks.size() == first + 1 && fPlaylist.tracks.back().archive.empty()) {
        fAlbums.Apply(first, first + 1, std::string(), {sheet}, false);
    }
}

bool TPlaylistBuilder::EnterChain(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return true;
    }
    const std::pair<dev_t, ino_t> identity{info.st_dev, info.st_ino};
    if (std::find(fChain.begin(), fChain.end(), identity) != fChain.end()) {
        return false;
    }
    fChain.push_back(identity);
    return true;
}

void TPlaylistBuilder::ReadPlaylist(const std::string& playlist) {
    if (fPlaylistDepth >= kMaxPlaylistDepth) {
        fEvents.PathFailed(playlist, TFailure{TFailureCause::kPlaylistTooDeep, {}}, TTrackOutcome::kFailed);
        return;
    }
    std::ifstream in(playlist, std::ios::binary);
    if (!in) {
        fEvents.PathFailed(playlist, TFailure{TFailureCause::kCannotReadPlaylist, std::strerror(errno)},
                           TTrackOutcome::kFailed);
        return;
    }
    // Each playlist once in the chain that opened it: one that lists itself, or two that list each
    // other, would otherwise multiply at every level.
    const size_t chainDepth = fChain.size();
    if (!EnterChain(playlist)) {
        fEvents.PathFailed(playlist, TFailure{TFailureCause::kPlaylistLoop, {}}, TTrackOutcome::kFailed);
        return;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // UTF-16 playlists (Windows tools write them with a BOM) are read as text; others keep their
    // bytes, which name files as the file system does.
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        std::string decoded, charset;
        if (!decode_album_text(text, decoded, charset)) {
            fEvents.PathFailed(playlist, TFailure{TFailureCause::kCannotReadPlaylist, "not UTF-16 text"},
                               TTrackOutcome::kFailed);
            fChain.resize(chainDepth);
            return;
        }
        text = std::move(decoded);
    } else if (text.starts_with("\xEF\xBB\xBF")) {
        text.erase(0, 3);
    }
    const std::string folder = playlist.substr(0, playlist.rfind('/') + 1);
    fPlaylistDepth++;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // Entries of one archive on consecutive lines are taken from one listing of it.
    std::string entry;
    bool entryNamed = false;
    std::string runArchive;
    std::vector<std::string> runEntries;
    const auto addRun = [&] {
        if (!runEntries.empty()) {
            AddArchiveEntries(runArchive, runEntries);
        }
        runEntries.clear();
    };
    while (std::getline(lines, line)) {
        number++;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        if (line.starts_with(kEntryDirective)) {
            entry = line.substr(std::strlen(kEntryDirective));
            entryNamed = !entry.empty();
            continue;
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // No file name holds a NUL; a path cut there would name something else (a folder above it).
        if (line.find('\0') != std::string::npos) {
            fEvents.PathFailed(playlist,
                               TFailure{TFailureCause::kCannotReadPlaylist,
                                        "line " + std::to_string(number) + " holds a NUL byte"},
                               TTrackOutcome::kFailed);
            continue;
        }
        if (line.rfind("file://", 0) == 0) {
            line.erase(0, 7);
        }
        // Windows playlists separate folders with backslashes; only the playlist's own entries are
        // read so, never a name found on disk.
        std::replace(line.begin(), line.end(), '\\', '/');
        const std::string path = line[0] == '/' ? line : folder + line;
        if (entryNamed) {
            if (path != runArchive) {
                addRun();
            }
            runArchive = path;
            runEntries.push_back(entry);
            entryNamed = false;
            continue;
        }
        addRun();
        AddPath(path);
    }
    addRun();
    fPlaylistDepth--;
    fChain.resize(chainDepth);
}

void TPlaylistBuilder::AddArchiveEntries(const std::string& archive,
                                         const std::vector<std::string>& entries) {
    const size_t first = fPlaylist.tracks.size();
    const size_t firstArchive = fPlaylist.archives.size();
    AddPath(archive);
    std::vector<TTrack> listed(std::make_move_iterator(fPlaylist.tracks.begin() + std::ptrdiff_t(first)),
                               std::make_move_iterator(fPlaylist.tracks.end()));
    fPlaylist.tracks.resize(first);
    // Each name takes the first of its tracks not taken yet: a cue image's tracks share one entry.
    // Each entry's tracks in listing order, and how many of them are taken.
    std::unordered_map<std::string, std::pair<std::vector<size_t>, size_t>> byEntry;
    for (size_t i = 0; i < listed.size(); i++) {
        byEntry[listed[i].entryPath].first.push_back(i);
    }
    for (const std::string& entry : entries) {
        auto found = byEntry.find(entry);
        if (found == byEntry.end() || found->second.second == found->second.first.size()) {
            fEvents.PathFailed(archive + ": " + entry,
                               TFailure{TFailureCause::kCannotOpen, "not in the archive"},
                               TTrackOutcome::kFailed);
            continue;
        }
        auto& [tracks, taken] = found->second;
        fPlaylist.tracks.push_back(std::move(listed[tracks[taken++]]));
    }
    // The listings now stand for the tracks kept.
    for (size_t a = firstArchive; a < fPlaylist.archives.size(); a++) {
        fPlaylist.archives[a].firstTrack = first;
        fPlaylist.archives[a].trackCount = fPlaylist.tracks.size() - first;
    }
}

void TPlaylistBuilder::ExpandFolder(const std::string& folder) {
    // A folder already open in the chain (reached again through a bind mount, say) is not walked
    // again.
    const size_t chainDepth = fChain.size();
    if (!EnterChain(folder)) {
        return;
    }
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        fEvents.PathFailed(folder, TFailure{TFailureCause::kCannotReadFolder, std::strerror(errno)},
                           TTrackOutcome::kFailed);
        fChain.resize(chainDepth);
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
    std::vector<TAlbumFile> albumFiles;
    const size_t first = fPlaylist.tracks.size();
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
            // Pictures, sheets, playlists and rip logs are no tracks; an archive among them is.
            if (album_file_kind(name) == TAlbumFileKind::kMaybeAudio) {
                OfferFile(path, false);
            } else {
                albumFiles.push_back(TAlbumFile{path, path, nullptr});
                fEvents.NotATrack(std::string(), printable_text(path));
            }
        }
    }
    if (!fSettings.listing) {
        fAlbums.Apply(first, fPlaylist.tracks.size(), std::string(), albumFiles, fSettings.sortEntries);
    }
    for (const std::string& path : folders) {
        ExpandFolder(path);
    }
    fChain.resize(chainDepth);
}

void TPlaylistBuilder::OfferFile(const std::string& path, bool named) {
    for (InputPlugin* plugin : fHost.Plugins()) {
        TOfferAnswer answer = fHost.Offer(plugin, path);
        const bool announced = TakeAnswer(answer, plugin, path);
        if (answer.claimed) {
            TTrack track;
            track.path = path;
            track.player = plugin;
            track.named = named;
            fPlaylist.tracks.push_back(track);
            return;
        }
        if (announced || fFailures.count(path) != 0) {
            ReportListing(path, named, announced);
            if (announced && fSettings.archiveDepth > 0) {
                ExpandNested(fPlaylist.archives.size() - 1, 0);
            }
            return;
        }
    }
    if (named && fSettings.listing) {
        // Asked for a listing, the user wants to hear what is wrong with it as an archive.
        fEvents.PathFailed(path, TFailure{TFailureCause::kNotArchive, {}}, TTrackOutcome::kFailed);
    } else if (named) {
        fEvents.PathFailed(path, TFailure{TFailureCause::kNoAddOn, {}}, TTrackOutcome::kFailed);
    } else {
        fEvents.PathFailed(path, TFailure{TFailureCause::kNotPlayable, {}}, TTrackOutcome::kSkipped);
    }
}

bool TPlaylistBuilder::TakeAnswer(TOfferAnswer& answer, InputPlugin* plugin, const std::string& offered) {
    for (TOfferAnswer::TGroup& group : answer.groups) {
        TArchiveListing* archive = nullptr;
        // The archive keeps the entries; the group's own go when the answer does.
        const TListedEntries* entries = &group.entries;
        if (group.announced) {
            fPlaylist.archives.push_back(TArchiveListing{group.archive,
                                                         fPlaylist.tracks.size(),
                                                         0,
                                                         std::move(group.entries),
                                                         group.nameCharset,
                                                         group.translator,
                                                         {},
                                                         {}});
            archive = &fPlaylist.archives.back();
            entries = &archive->entries;
            fEvents.ListingStarted(group.archive);
        }
        const size_t first = fPlaylist.tracks.size();
        // One growth for the whole group: growing step by step keeps two copies of the playlist at
        // each step, which is what a long listing's peak memory was made of.
        fPlaylist.tracks.reserve(first + entries->size());
        for (size_t e = 0; e < entries->size(); e++) {
            const TListedEntry entry = entries->Entry(e);
            if (entry.folder) {
                // A folder holds no sound: not a track, but told as skipped.
                fEvents.FolderEntrySkipped(group.archive,
                                           shown_name(entry.path, entry.entryPath, fSettings.virtualPaths));
                continue;
            }
            // Told from its name before anything is extracted: pictures, sheets, playlists and rip
            // logs are no tracks, but album folders may use them.
            const std::string& name = entry.entryPath.empty() ? file_name_of(entry.path) : entry.entryPath;
            // A listing run keeps the entries, not tracks: only those that may be archives become
            // tracks, to be listed in turn.
            if (fSettings.listing && !may_be_archive(entry.path, entry.entryPath)) {
                continue;
            }
            if (album_file_kind(name) != TAlbumFileKind::kMaybeAudio) {
                if (group.announced && !fSettings.listing) {
                    fAlbumFiles.push_back(TAlbumFile{name, entry.path, plugin});
                }
                if (!fSettings.listing) {
                    fEvents.NotATrack(group.archive,
                                      shown_name(entry.path, entry.entryPath, fSettings.virtualPaths));
                }
                continue;
            }
            TTrack track;
            track.path = entry.path;
            track.entryPath = entry.entryPath;
            track.archive = group.archive;
            track.archiveAddOn = plugin;
            fPlaylist.tracks.push_back(std::move(track));
            if (archive != nullptr) {
                archive->trackCount++;
            }
        }
        if (fPlaylist.tracks.size() > first) {
            fEvents.EntriesAdded(group.archive, first, fPlaylist.tracks.size() - first);
        }
    }
    // Judged once the whole answer is in, since a 904 may name an entry posted after it.
    for (const THostEvent& event : answer.failures) {
        if (event.fileName == offered || IsKnownName(event.fileName)) {
            fFailures[event.fileName] = event;
        } else {
            fEvents.AddOnNote(event.fileName, event.reason);
        }
    }
    return answer.Announced();
}

bool TPlaylistBuilder::IsKnownName(const std::string& path) const {
    for (const TTrack& track : fPlaylist.tracks) {
        if (track.path == path) {
            return true;
        }
    }
    for (const TArchiveListing& archive : fPlaylist.archives) {
        if (archive.path == path) {
            return true;
        }
    }
    return false;
}

void TPlaylistBuilder::SortArchive(const TArchiveListing& archive) {
    const auto first = fPlaylist.tracks.begin() + std::ptrdiff_t(archive.firstTrack);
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

void TPlaylistBuilder::ReportListing(const std::string& path, bool named, bool announced) {
    auto found = fFailures.find(path);
    const bool failed = found != fFailures.end();
    TFailure failure{TFailureCause::kCannotList, {}, kCauseUnknown};
    if (failed) {
        failure.detail = found->second.reason;
        failure.addOnCause = found->second.cause;
        fFailures.erase(found);
    }
    // The add-on's cause tells an empty archive from a failed listing, not its words.
    if (failure.addOnCause == kCauseNoEntries) {
        failure.cause = TFailureCause::kNoEntries;
    }
    bool listedSome = false;
    if (announced) {
        TArchiveListing& archive = fPlaylist.archives.back();
        listedSome = !archive.entries.empty();
        // A listing shows the archive's own order; only tracks to play are sorted.
        if (fSettings.sortEntries && !fSettings.listing) {
            SortArchive(archive);
        }
        if (!fSettings.listing) {
            const size_t last = fAlbums.Apply(archive.firstTrack, archive.firstTrack + archive.trackCount,
                                              archive.path, fAlbumFiles, fSettings.sortEntries);
            archive.trackCount = last - archive.firstTrack;
        }
        fAlbumFiles.clear();
        // A listing a stop request cut short says nothing of the archive.
        if (!failed && !listedSome && fStop != nullptr && fStop->load()) {
            return;
        }
        if (!failed && !listedSome) {
            failure.cause = TFailureCause::kNoEntries;
        }
    }
    if (!failed && failure.cause != TFailureCause::kNoEntries) {
        return;
    }
    // A listing that failed part-way still plays what it listed, but the archive is damaged.
    fEvents.ListingFailed(path, failure,
                          named || listedSome ? TTrackOutcome::kFailed : TTrackOutcome::kSkipped);
}

void TPlaylistBuilder::ExpandNested(size_t archive, int level) {
    for (size_t i = fPlaylist.archives[archive].firstTrack;
         i < fPlaylist.archives[archive].firstTrack + fPlaylist.archives[archive].trackCount; i++) {
        if (!may_be_archive(fPlaylist.tracks[i].path, fPlaylist.tracks[i].entryPath)) {
            continue;
        }
        const TTrack outer = fPlaylist.tracks[i];
        TExtraction extraction = fHost.Extract(outer);
        for (const THostEvent& event : extraction.warnings) {
            fEvents.AddOnNote(event.fileName, event.reason);
        }
        const std::string shown = track_shown_name(outer, fSettings.virtualPaths);
        TOfferAnswer::TGroup* group = nullptr;
        for (TOfferAnswer::TGroup& candidate : extraction.inner) {
            if (candidate.announced && candidate.archive == outer.path) {
                group = &candidate;
            }
        }
        if (group == nullptr) {
            // Deeper than the add-on goes: told, and no track, since nothing would play it.
            if (failure_cause(extraction.reason) == kReasonNestedTooDeep) {
                fEvents.ListingFailed(shown, TFailure{TFailureCause::kCannotList, extraction.reason},
                                      TTrackOutcome::kSkipped);
                fPlaylist.tracks.erase(fPlaylist.tracks.begin() + std::ptrdiff_t(i));
                fPlaylist.archives[archive].trackCount--;
                i--;
            }
            continue;
        }
        // The inner archive's tracks take its place, named after what they lie within.
        // shown holds what the outer entry lies within already.
        const std::string within =
            (outer.within.empty() ? printable_text(file_name_of(outer.archive)) + ": " : std::string()) +
            shown + ": ";
        std::vector<TTrack> tracks;
        TArchiveListing listing{group->archive,
                                i,
                                0,
                                std::move(group->entries),
                                group->nameCharset,
                                group->translator,
                                within.substr(0, within.size() - 2),
                                {}};
        // Its entries are listed after what lies between them and the archive given: within less
        // the given archive's name.
        const TArchiveListing& parent = fPlaylist.archives[archive];
        const size_t given = outer.within.empty() ? printable_text(file_name_of(outer.archive)).size() + 2
                                                  : parent.shownAs.size() + 2 - parent.entryPrefix.size();
        listing.entryPrefix = within.substr(given);
        for (size_t e = 0; e < listing.entries.size(); e++) {
            const TListedEntry entry = listing.entries.Entry(e);
            if (entry.folder) {
                fEvents.FolderEntrySkipped(
                    group->archive, within + shown_name(entry.path, entry.entryPath, fSettings.virtualPaths));
                continue;
            }
            if (fSettings.listing && !may_be_archive(entry.path, entry.entryPath)) {
                continue;
            }
            TTrack track;
            track.path = entry.path;
            track.entryPath = entry.entryPath;
            track.archive = group->archive;
            track.archiveAddOn = outer.archiveAddOn;
            track.within = within;
            tracks.push_back(track);
        }
        listing.trackCount = tracks.size();
        fPlaylist.tracks.erase(fPlaylist.tracks.begin() + std::ptrdiff_t(i));
        fPlaylist.tracks.insert(fPlaylist.tracks.begin() + std::ptrdiff_t(i), tracks.begin(), tracks.end());
        fPlaylist.archives[archive].trackCount += tracks.size();
        fPlaylist.archives[archive].trackCount--;
        fPlaylist.archives.push_back(std::move(listing));
        const size_t inner = fPlaylist.archives.size() - 1;
        if (fSettings.sortEntries) {
            SortArchive(fPlaylist.archives[inner]);
        }
        if (level + 1 <= fSettings.archiveDepth) {
            const size_t before = fPlaylist.archives[inner].trackCount;
            ExpandNested(inner, level + 1);
            fPlaylist.archives[archive].trackCount += fPlaylist.archives[inner].trackCount;
            fPlaylist.archives[archive].trackCount -= before;
        }
        // The tracks now in its place are this archive's; the loop goes on after them.
        i += fPlaylist.archives[inner].trackCount;
        i--;
    }
}

void TPlaylistBuilder::ListArchives() {
    // Each name is made as it is told.
    class TNames : public TShownNames {
    public:
        TNames(const TArchiveListing& archive, bool virtualPaths)
            : fArchive(archive), fVirtual(virtualPaths) {}
        size_t size() const override { return fArchive.entries.size(); }
        std::string operator[](size_t i) const override {
            const TListedEntry entry = fArchive.entries.Entry(i);
            return fArchive.entryPrefix + shown_name(entry.path, entry.entryPath, fVirtual);
        }

    private:
        const TArchiveListing& fArchive;
        bool fVirtual;
    };
    for (const TArchiveListing& archive : fPlaylist.archives) {
        const TNames names(archive, fSettings.virtualPaths);
        if (!archive.translator.empty()) {
            fEvents.ListedBy(archive.path, archive.translator);
        }
        // An archive inside archives is named by what it lies within, not by its extracted file.
        fEvents.ArchiveListed(archive.shownAs.empty() ? archive.path : archive.shownAs, names,
                              archive.nameCharset);
    }
    for (const TTrack& track : fPlaylist.tracks) {
        if (track.archive.empty() && track.named) {
            fEvents.PathFailed(track.path, TFailure{TFailureCause::kNotArchive, {}}, TTrackOutcome::kFailed);
        }
    }
}
