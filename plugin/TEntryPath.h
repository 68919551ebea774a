#pragma once
/// A virtual entry path, the name under which the add-on hands one archive entry to the host:
///
///     <work folder><archive path without its leading "/">/<index>/<file name>
///
/// Make builds it when an archive is listed; Parse takes it apart again when the entry is asked for.

#include <support/SupportDefs.h>

#include <string>

struct TEntryPath {
    /// The archive's absolute path.
    std::string archivePath;
    /// The entry's index in list order, as the index folder's name reads.
    int32 index = 0;
    /// The entry's file name; empty for a folder entry.
    std::string fileName;

    /// The virtual entry path of entry `index` listed as `entryName` (folders separated by "/"; only
    /// the part after the last one is kept) of the archive at `archivePath`. `workFolder` ends in "/".
    static std::string Make(const std::string& workFolder, const std::string& archivePath, int32 index,
                            const std::string& entryName);
    /// Takes `path` apart; false when it does not lie below `workFolder` or has no archive path and
    /// index folder. The index folder is read as strtol reads a number (leading blanks and a sign, up
    /// to the first byte that is no digit, 0 when none); a number past the 32-bit range names no
    /// entry, so it stays at the range's end instead of wrapping round to another entry.
    static bool Parse(const std::string& workFolder, const std::string& path, TEntryPath* parsed);
};
