/*
 * Finds a name for the one entry of a compressed file, and the path of the file behind an open
 * source. single_entry_name tries the path's last component less a known suffix, then the name in
 * a gzip header, then the component as it is. With an empty path, only the gzip name or the fixed
 * fallback is left.
 */
#include <translators/archive/entry_names.h>

#include <translators/common/archive_formats.h>

#include <base/TCharsetDetector.h>
#include <storage/Node.h>
#include <support/UTF8.h>

#include <climits>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string base_name(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The FNAME field of a gzip header, when the header holds all of it.
std::string gzip_original_name(const uint8* h, size_t size) {
    if (size < 10 || h[0] != 0x1F || h[1] != 0x8B || h[2] != 8 || (h[3] & 0x08) == 0)
        return std::string();
    size_t pos = 10;
    if (h[3] & 0x04) { // FEXTRA
        if (pos + 2 > size)
            return std::string();
        // A little-endian two-byte length precedes the extra data: 04 00 moves pos from 10 to 16.
        // A length that runs past the header ends in the end >= size test below.
        pos += 2 + (size_t(h[pos]) | size_t(h[pos + 1]) << 8);
    }
    size_t end = pos;
    while (end < size && h[end] != 0)
        end++;
    if (end >= size)
        return std::string();
    // gzip stores the name in ISO-8859-1; only its last component is taken, never a path.
    std::string name = base_name(std::string(reinterpret_cast<const char*>(h + pos), end - pos));
    std::string utf8;
    vornak::TTextConverter converter;
    if (!name.empty() && converter.Convert("ISO-8859-1", name, &utf8))
        return utf8;
    return std::string();
}

} // namespace

bool name_is_marked(const std::string& stored) {
    return vornak::is_plausible_utf8(stored);
}

std::string single_entry_name(const std::string& sourcePath, const uint8* header, size_t headerSize) {
    std::string name = base_name(sourcePath);
    for (const ArchiveFormat& format : archive_formats()) {
        for (std::string_view suffix : format.suffixes) {
            // An empty suffix would match every name and end the search before the gzip header is
            // tried. The strict size comparison keeps a file called just .gz from losing its whole
            // name.
            if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) {
                name.resize(name.size() - suffix.size());
                return TNameSet::OneName(name, name_is_marked(name), LegacyCharset::kLatin1);
            }
        }
    }
    std::string original = gzip_original_name(header, headerSize);
    if (!original.empty())
        return original;
    if (!name.empty())
        return TNameSet::OneName(name, name_is_marked(name), LegacyCharset::kLatin1);
    // libarchive's own name for the contents of a raw stream.
    return "data";
}

std::string source_file_path(BPositionIO* source) {
    auto* node = dynamic_cast<BNode*>(source);
    struct stat wanted;
    if (node == nullptr || node->GetStat(&wanted) != B_OK)
        return std::string();
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return std::string();
    std::string found;
    while (dirent* ent = readdir(dir)) {
        if (ent->d_name[0] == '.')
            continue;
        std::string link = std::string("/proc/self/fd/") + ent->d_name;
        struct stat st;
        // stat follows the link to the open file, so device and inode identify it; any descriptor
        // on the same file will do.
        if (stat(link.c_str(), &st) != 0 || st.st_dev != wanted.st_dev || st.st_ino != wanted.st_ino)
            continue;
        char target[PATH_MAX];
        ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
        // Pipes and sockets have targets without a leading slash. readlink adds no NUL, so length
        // marks the end.
        if (length > 0 && target[0] == '/') {
            found.assign(target, size_t(length));
            break;
        }
    }
    closedir(dir);
    return found;
}
