/*
 * Builds the m3u8 text of a track list and saves it. write_playlist has playlist_text make the
 * whole text in memory, writes that to a ".part" file, forces it to disk and then renames it over
 * the target. Each failure after the open removes the ".part" file again.
 */
#include <host/playlist_file.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

// A line break in a title would end its #EXTINF line and make the rest a path.
std::string one_line(const std::string& text) {
    std::string line = text;
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return line;
}

} // namespace

std::string playlist_text(const std::vector<TPlaylistItem>& items) {
    std::string text = "#EXTM3U\n";
    for (const TPlaylistItem& item : items) {
        // A length of 0 or less becomes -1, the usual mark for unknown; 183.6 is rounded to 184.
        const long seconds = item.seconds > 0 ? std::lround(item.seconds) : -1;
        text += "#EXTINF:" + std::to_string(seconds) + "," + one_line(item.title) + "\n";
        if (!item.entry.empty()) {
            text += kEntryDirective + one_line(item.entry) + "\n";
        }
        // With an error code, absolute() does not throw for a failed lookup; the path is then
        // written as it was given.
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(item.path, ec);
        text += (ec ? item.path : absolute.string()) + "\n";
    }
    return text;
}

bool write_playlist(const std::string& path, const std::vector<TPlaylistItem>& items, std::string* error) {
    const std::string text = playlist_text(items);
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        *error = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Saved at once, because the flush and close below can overwrite errno.
    const int writeError = errno;
    const bool flushed = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    const int flushError = errno;
    // fclose stands first so that the file is closed even when the write or flush has failed.
    if (std::fclose(file) != 0 || !written || !flushed) {
        *error = std::strerror(!written ? writeError : flushError);
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
