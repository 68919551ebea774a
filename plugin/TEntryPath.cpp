/*
 * Converts between an archive entry and its path below the work folder. Parse works from the
 * right, since the archive path may itself contain slashes and numbered folders, and it fills the
 * result just when it succeeds.
 */
#include <plugin/TEntryPath.h>

#include <base/path_string.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

std::string TEntryPath::Make(const std::string& workFolder, const std::string& archivePath, int32 index,
                             const std::string& entryName) {
    std::string path = workFolder;
    // Skips the leading "/", which the work folder's last one replaces: "/w/", "/a/b.zip", 3 and
    // "x/c.wav" give "/w/a/b.zip/3/c.wav". Appending from offset 1 of an empty string would throw.
    if (!archivePath.empty())
        path.append(archivePath, 1, std::string::npos);
    path += '/';
    path += std::to_string(index);
    path += '/';
    path += extract_file_name(entryName);
    return path;
}

bool TEntryPath::Parse(const std::string& workFolder, const std::string& path, TEntryPath* parsed) {
    if (workFolder.empty() || path.compare(0, workFolder.size(), workFolder) != 0)
        return false;
    const size_t nameSlash = path.rfind('/');
    if (nameSlash == std::string::npos || nameSlash < workFolder.size())
        return false;
    // A slash belonging to the work folder does not count, so "/w/3/c.wav" is declined for lack of
    // an archive path.
    const size_t indexSlash = path.rfind('/', nameSlash - 1);
    if (indexSlash == std::string::npos || indexSlash < workFolder.size())
        return false;
    // The work folder's final "/" is the archive path's leading one.
    TEntryPath result;
    // For "/w/a/b.zip/3/c.wav" indexSlash is 10, so 8 characters from offset 2 give "/a/b.zip".
    result.archivePath = path.substr(workFolder.size() - 1, indexSlash - (workFolder.size() - 1));
    result.fileName = path.substr(nameSlash + 1);
    const std::string indexFolder = path.substr(indexSlash + 1, nameSlash - indexSlash - 1);
    // The platform's long is 32 bits wide, so strtol saturates there.
    const long number = strtol(indexFolder.c_str(), nullptr, 10);
    result.index =
        int32(std::clamp<long>(number, std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max()));
    *parsed = std::move(result);
    return true;
}
