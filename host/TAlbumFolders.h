#pragma once
/// Album folders as their makers packed them: a cue sheet beside its one image splits the image into
/// the sheet's tracks (a FLAC's own sheet too), a playlist in the folder gives its tracks' order, and
/// the folder's cover goes with each of its tracks. Works on a run of the playlist that one archive or
/// one disk folder added, on the host's thread.

#include <host/TPlaylist.h>

#include <string>
#include <vector>

class TArchiveHost;
class TPlayerEvents;

/// A file beside the tracks that is no track (a sheet, a playlist, a picture, a rip log).
struct TAlbumFile {
    /// Its path relative to the archive (or the folder on disk), "/" between folders.
    std::string name;
    /// Where it is, or will be once its archive add-on has extracted it.
    std::string path;
    /// The add-on that extracts it before it can be read; null for a file on disk.
    InputPlugin* archiveAddOn = nullptr;
};

/// Applies the album rules to runs of a playlist.
class TAlbumFolders {
public:
    /// playlist, host and events are not owned and outlive the object.
    TAlbumFolders(TPlaylist& playlist, TArchiveHost& host, TPlayerEvents& events);

    /// Applies the rules to the tracks of archive (empty: files on disk) among tracks [first, last)
    /// of the playlist, whose folders hold files; others keep their places untouched. A playlist in
    /// a folder reorders its tracks only when ordered. Returns the run's new end (a cue sheet adds
    /// tracks).
    size_t Apply(size_t first, size_t last, const std::string& archive, const std::vector<TAlbumFile>& files,
                 bool ordered);

private:
    /// The tracks of one folder, in playlist order, and the files beside them.
    struct TFolder {
        std::string name;
        std::vector<TTrack> tracks;
        std::vector<const TAlbumFile*> files;
    };

    void Order(TFolder& folder);
    /// loneTrack: the folder's track is the only one of its run.
    void SplitByCue(TFolder& folder, bool loneTrack);
    bool ReadSheet(const TAlbumFile& file, const TTrack& image, TCueSheet& sheet);
    bool ReadText(const TAlbumFile& file, std::string& text);
    void FindCover(TFolder& folder);

    TPlaylist& fPlaylist;
    TArchiveHost& fHost;
    TPlayerEvents& fEvents;
};

/// The folder part of a track's or a file's name inside its archive (or its path on disk): up to
/// its last "/", empty for none.
std::string album_folder_of(const std::string& name);

/// A track's name inside its archive, else its path: what album folders are told by.
std::string album_name_of(const TTrack& track);
