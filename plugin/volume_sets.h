#pragma once
/// Volume sets by their names, as the tools that split archives name them: name.part1.rar,
/// name.part2.rar, ... (any width of number); name.rar, name.r00, name.r01, ...; name.7z.001,
/// name.7z.002, ... (byte splits of any archive); name.z01, name.z02, ..., name.zip (zip's spanned
/// sets). The add-on lists a set once, from the file a user opens, and declines the other volumes.

#include <string>
#include <vector>

class BMessage;

/// A set as it lies on disk: the volume a reader starts with, the ones after it that are there, in
/// order, and the name the next one would have (what to name when the data runs out).
struct TVolumeSet {
    std::string first;
    std::vector<std::string> further;
    std::string nextName;
    /// For the second volume of a set whose lead is not there: the lead's name, to tell once.
    std::string missingLead;
};

/// What a path is in a set.
enum class TVolumeRole {
    kNone,  ///< no volume of a set, by its name: an archive on its own
    kLead,  ///< the file a user opens to play the set (the first volume; name.zip for a spanned zip)
    kLater, ///< another volume: declined quietly, since its set is listed from its lead
};

/// The role of path by its name and the files beside it. For a lead, *set receives the set (for a
/// spanned zip, first is name.z01); for a later volume, *set receives its lead in first, or stays
/// empty when the lead is not there.
TVolumeRole volume_role(const std::string& path, TVolumeSet* set);

/// Adds the set's further volumes and the next volume's name to a request's ioExtension.
void add_volume_fields(const TVolumeSet& set, BMessage* ioExtension);
