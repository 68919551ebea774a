#pragma once
/// What the player plays: the tracks, and the archives they came from.

#include <host/TListedEntries.h>
#include <host/album/cue_sheet.h>
#include <plugin/api/InputPlugin.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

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
    /// A track of a cue sheet: path is its image, shared with the sheet's other tracks, and cueTrack
    /// says which of the sheet's tracks it is; null for a whole file.
    std::shared_ptr<const TCueSheet> cue;
    size_t cueTrack = 0;
    /// The picture that goes with it (the cover in its folder): a virtual entry path the archive add-on
    /// extracts when a front end asks for covers, or a file; empty for none.
    std::string cover;
    /// For an entry of an archive inside archives: the names it lies within, as shown before its own
    /// ("Box Set.zip: CD1.zip: "), already escaped; empty otherwise.
    std::string within;
};

/// An archive that an add-on announced with 903, and where its tracks sit in the playlist.
struct TArchiveListing {
    std::string path;
    size_t firstTrack = 0;
    /// Tracks of this archive (its entries less the folder entries).
    size_t trackCount = 0;
    /// Every entry, folder entries included, in archive order.
    TListedEntries entries;
    /// The charset its unmarked names were read in and how sure that is; empty when not told.
    std::string nameCharset;
    /// The translator that lists it, when the add-on said.
    std::string translator;
    /// For an archive inside archives: how it is named ("Box Set.zip: CD1.zip") and what its
    /// entries' names start with in the listing of the archive it lies within ("CD1.zip: ").
    std::string shownAs;
    std::string entryPrefix;
};

/// The tracks in playlist order and the archives announced while they were added.
struct TPlaylist {
    std::vector<TTrack> tracks;
    std::vector<TArchiveListing> archives;
};
