#include <host/TAlbumFolders.h>

#include <host/TArchiveHost.h>
#include <host/TPlayerEvents.h>
#include <host/album/album_files.h>
#include <host/album/album_text.h>
#include <host/album/flac_cue_sheet.h>
#include <host/outcome_text.h>
#include <host/track_names.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>

namespace {

/// Sheets and playlists are small; anything larger is no text file of theirs.
constexpr std::streamsize kMostTextBytes = 1 << 20;

std::string folded(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string stem_of(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

/// A sheet names its image as the ripper saw it: sometimes with a Windows folder, often with the
/// suffix it had before it was compressed ("Album.wav" for "Album.flac").
bool names_image(const std::string& sheetFile, const std::string& image) {
    std::string named = sheetFile.substr(sheetFile.find_last_of("/\\") + 1);
    return named == image || folded(named) == folded(image) ||
           folded(stem_of(named)) == folded(stem_of(image));
}

bool ends_with_flac(const std::string& name) {
    return folded(name).ends_with(".flac");
}

} // namespace

std::string album_folder_of(const std::string& name) {
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string album_name_of(const TTrack& track) {
    // An entry posted without its in-archive path is known by its file name alone.
    if (track.entryPath.empty())
        return track.archive.empty() ? track.path : file_name_of(track.path);
    return track.entryPath;
}

TAlbumFolders::TAlbumFolders(TPlaylist& playlist, TArchiveHost& host, TPlayerEvents& events)
    : fPlaylist(playlist), fHost(host), fEvents(events) {}

size_t TAlbumFolders::Apply(size_t first, size_t last, const std::string& archive,
                            const std::vector<TAlbumFile>& files, bool ordered) {
    // Folders in the order of their first track; each track's slot remembers its folder and its place
    // there, so that tracks of folders that interleave (an archive's own order) keep their slots.
    std::vector<TFolder> folders;
    std::map<std::string, size_t> byName;
    std::vector<std::pair<size_t, size_t>> slots;
    constexpr size_t kUntouched = size_t(-1);
    // The run's tracks move through the folders and back into the playlist, whose places they leave:
    // a copy of each would double the playlist's memory while the rules run.
    for (size_t i = first; i < last; ++i) {
        TTrack& track = fPlaylist.tracks[i];
        if (track.archive != archive) {
            slots.emplace_back(kUntouched, i);
            continue;
        }
        std::string name = album_folder_of(album_name_of(track));
        auto found = byName.emplace(name, folders.size());
        if (found.second)
            folders.push_back(TFolder{name, {}, {}});
        TFolder& folder = folders[found.first->second];
        slots.emplace_back(found.first->second, folder.tracks.size());
        folder.tracks.push_back(std::move(track));
    }
    for (const TAlbumFile& file : files) {
        auto found = byName.find(album_folder_of(file.name));
        if (found != byName.end())
            folders[found->second].files.push_back(&file);
    }
    for (TFolder& folder : folders) {
        SplitByCue(folder, folders.size() == 1);
        if (ordered)
            Order(folder);
        FindCover(folder);
    }
    // Told before any track moves out of its folder.
    std::vector<bool> splitImage(folders.size());
    size_t runSize = 0;
    for (size_t f = 0; f < folders.size(); ++f) {
        splitImage[f] = folders[f].tracks.size() > 1 && folders[f].tracks.front().cue != nullptr;
        runSize += folders[f].tracks.size();
    }
    for (const auto& slot : slots)
        runSize += slot.first == kUntouched ? 1 : 0;
    std::vector<TTrack> run;
    run.reserve(runSize);
    for (const auto& [folderIndex, place] : slots) {
        if (folderIndex == kUntouched) {
            run.push_back(std::move(fPlaylist.tracks[place]));
            continue;
        }
        TFolder& folder = folders[folderIndex];
        // A split image's one slot takes all of its tracks.
        if (splitImage[folderIndex]) {
            if (place == 0)
                run.insert(run.end(), std::make_move_iterator(folder.tracks.begin()),
                           std::make_move_iterator(folder.tracks.end()));
        } else {
            run.push_back(std::move(folder.tracks[place]));
        }
    }
    auto begin = fPlaylist.tracks.begin();
    fPlaylist.tracks.erase(begin + std::ptrdiff_t(first), begin + std::ptrdiff_t(last));
    fPlaylist.tracks.insert(fPlaylist.tracks.begin() + std::ptrdiff_t(first),
                            std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
    return first + run.size();
}

bool TAlbumFolders::ReadText(const TAlbumFile& file, std::string& text) {
    if (file.archiveAddOn != nullptr) {
        TTrack entry;
        entry.path = file.path;
        entry.archiveAddOn = file.archiveAddOn;
        TExtraction extraction = fHost.Extract(entry);
        for (const THostEvent& event : extraction.warnings)
            fEvents.AddOnNote(event.fileName, event.reason);
        if (extraction.failed) {
            fEvents.AlbumNote(file.name,
                              "not read, " + failure_reason(TFailure{TFailureCause::kCannotExtract,
                                                                     extraction.reason, extraction.cause}));
            return false;
        }
    }
    std::ifstream in(file.path, std::ios::binary);
    std::string bytes(size_t(kMostTextBytes), '\0');
    in.read(bytes.data(), kMostTextBytes);
    bytes.resize(size_t(in.gcount()));
    std::string charset;
    if (!in.eof() || !decode_album_text(bytes, text, charset)) {
        fEvents.AlbumNote(file.name, "ignored, not a text file");
        return false;
    }
    return true;
}

bool TAlbumFolders::ReadSheet(const TAlbumFile& file, const TTrack& image, TCueSheet& sheet) {
    std::string text;
    if (!ReadText(file, text))
        return false;
    std::string error;
    if (!parse_cue_sheet(text, sheet, error)) {
        fEvents.AlbumNote(file.name, "cue sheet ignored: " + error);
        return false;
    }
    const std::string imageName = file_name_of(album_name_of(image));
    for (const std::string& named : sheet.files) {
        if (!names_image(named, imageName)) {
            fEvents.AlbumNote(file.name,
                              "cue sheet ignored: it names \"" + named + "\", which is not beside it");
            return false;
        }
    }
    return true;
}

void TAlbumFolders::SplitByCue(TFolder& folder, bool loneTrack) {
    // One image and its sheet; a folder of tracks with a sheet naming each is played as it is.
    if (folder.tracks.size() != 1 || folder.tracks.front().cue != nullptr)
        return;
    const TTrack image = folder.tracks.front();
    auto sheet = std::make_shared<TCueSheet>();
    bool found = false;
    for (const TAlbumFile* file : folder.files) {
        if (album_file_kind(file->name) == TAlbumFileKind::kCueSheet && ReadSheet(*file, image, *sheet)) {
            found = true;
            break;
        }
    }
    if (!found && ends_with_flac(album_name_of(image)) && (image.archiveAddOn == nullptr || loneTrack)) {
        // A FLAC may carry its own sheet. Reading it needs the file, so in an archive only the
        // archive's one track is looked at (extracted now, it is kept for its turn): a collection of
        // singles is not extracted twice.
        TExtraction extraction;
        if (image.archiveAddOn != nullptr)
            extraction = fHost.Extract(image);
        std::string error;
        found = !extraction.failed && read_flac_cue_sheet(image.path, *sheet, error);
    }
    if (!found || sheet->tracks.size() < 2)
        return;
    folder.tracks.clear();
    for (size_t i = 0; i < sheet->tracks.size(); ++i) {
        TTrack track = image;
        track.cue = sheet;
        track.cueTrack = i;
        folder.tracks.push_back(track);
    }
}

void TAlbumFolders::Order(TFolder& folder) {
    if (folder.tracks.size() < 2 || folder.tracks.front().cue != nullptr)
        return;
    for (const TAlbumFile* file : folder.files) {
        if (album_file_kind(file->name) != TAlbumFileKind::kPlaylist)
            continue;
        std::string text;
        if (!ReadText(*file, text))
            continue;
        std::vector<std::string> names;
        for (const TTrack& track : folder.tracks)
            names.push_back(album_name_of(track).substr(folder.name.size()));
        std::vector<TTrack> ordered;
        for (size_t index : order_by_playlist(text, names))
            ordered.push_back(folder.tracks[index]);
        folder.tracks = std::move(ordered);
        return;
    }
}

void TAlbumFolders::FindCover(TFolder& folder) {
    std::vector<std::string> names;
    std::vector<const TAlbumFile*> pictures;
    for (const TAlbumFile* file : folder.files) {
        if (album_file_kind(file->name) == TAlbumFileKind::kPicture) {
            names.push_back(file->name.substr(folder.name.size()));
            pictures.push_back(file);
        }
    }
    std::string cover = choose_cover(names);
    if (cover.empty())
        return;
    const TAlbumFile* chosen = pictures[size_t(std::find(names.begin(), names.end(), cover) - names.begin())];
    for (TTrack& track : folder.tracks) {
        if (track.cover.empty())
            track.cover = chosen->path;
    }
}
