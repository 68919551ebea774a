/*
 * Turns a TPlayerState into INI text and back, and moves that text to and from disk. Load reads
 * the file into memory in one go, lets TStateReader fill a scratch state, and hands that state
 * over only when no fault was met. Save runs write_state into a temporary file, syncs it and
 * renames it over the settings file. The two directions must agree on sections, keys, escapes and
 * the counting of tracks from 1, so a change in write_state needs its match in TStateReader::Read.
 * fDamaged links the two: Load sets it and the next Save acts on it.
 */
#include <host/TPlayerSettings.h>

#include <ini/TIniFile.h>

#include <storage/FindDirectory.h>
#include <storage/Path.h>
#include <support/DataIO.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The sections and keys of the file.
constexpr const char* kPlayback = "Playback";
constexpr const char* kWindow = "Window";
constexpr const char* kFiles = "Files";
constexpr const char* kPlaylist = "Playlist";
// Read takes a file for a settings file when at least one of these sections exists.
constexpr const char* kSections[] = {kPlayback, kWindow, kFiles, kPlaylist};

// A text the INI format cannot hold as it is (a line break, a leading or trailing blank, which the
// reader trims) is written with "%XX" escapes; "%" itself too, so that reading back is exact.
std::string escape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        // Unsigned, so that the bytes of UTF-8 letters (0x80 and up) do not turn negative, pass
        // for control characters below 0x20 and get escaped.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Blanks inside a text survive the reader's trimming, so only those at the ends are
        // escaped: " a b" becomes "%20a b".
        const bool edge = (i == 0 || i + 1 == text.size()) && (c == ' ' || c == '\t');
        if (c < 0x20 || c == 0x7f || c == '%' || edge) {
            // Room for "%", two hex digits and the terminating NUL.
            char code[4];
            snprintf(code, sizeof(code), "%%%02X", c);
            out += code;
        } else {
            out += char(c);
        }
    }
    return out;
}

// The reverse of escape. It fails on a "%" without two hex digits after it, and *out then holds
// only the part before it.
bool unescape(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '%') {
            *out += text[i];
            continue;
        }
        unsigned value = 0;
        const char* digits = text.data() + i + 1;
        // Both digits must lie within the text, and from_chars must consume exactly two: "%25"
        // gives 37, which is "%" again, while "%4" at the end or "%4x" is refused.
        if (i + 2 >= text.size() || std::from_chars(digits, digits + 2, value, 16).ptr != digits + 2)
            return false;
        *out += char(value);
        // Skips the two digits; the loop's own step passes the "%".
        i += 2;
    }
    return true;
}

// The whole text must be one number: "80%" or a leading blank fails, since from_chars stops early
// or does not start. low, high and out share one type T, so callers pass 0L or 0.0 where the
// target is a long or a double. On failure *out keeps its value.
template <class T> bool parse_number(const std::string& text, T low, T high, T* out) {
    T value{};
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || ptr != end || value < low || value > high)
        return false;
    *out = value;
    return true;
}

// Reads the file's values into a state, collecting the first fault it meets.
class TStateReader {
public:
    TStateReader(TIniFile& ini, TPlayerState& state) : fIni(ini), fState(state) {}

    /// The first fault, empty when there was none.
    const std::string& Fault() const { return fFault; }

    // A missing key is no fault and leaves the default in fState. After a bad value reading mostly
    // goes on, but the caller is expected to look at Fault() and drop the state when it is not
    // empty.
    void Read() {
        bool known = false;
        for (const char* section : kSections)
            known = known || fIni.SectionExists(section);
        if (!known) {
            fFault = "no settings in it";
            return;
        }
        fIni.ChangeSection(kPlayback);
        Number("Volume", 0, 100, &fState.volume);
        // An empty value is valid: write_state writes one when the decoder's default is in use.
        if (Text("ReplayGain", &fState.replayGain) && !fState.replayGain.empty() &&
            fState.replayGain != "track" && fState.replayGain != "album" && fState.replayGain != "off")
            Fail("ReplayGain", fState.replayGain);
        Text("Device", &fState.device);

        fIni.ChangeSection(kWindow);
        // Bounds the frame to about a million pixels (1048576) each way; X and Y may be negative,
        // a width or height may not.
        constexpr int kFar = 1 << 20;
        Number("X", -kFar, kFar, &fState.windowX);
        Number("Y", -kFar, kFar, &fState.windowY);
        Number("Width", 0, kFar, &fState.windowWidth);
        Number("Height", 0, kFar, &fState.windowHeight);
        std::string columns;
        if (Text("Columns", &columns))
            Columns(columns);

        fIni.ChangeSection(kFiles);
        Text("LastFolder", &fState.lastFolder);

        fIni.ChangeSection(kPlaylist);
        // Without a Count the playlist stays empty, whatever numbered keys follow. The bound of
        // 16777216 limits the loop below, which also ends at the first fault, so a wrong Count
        // does not run on through missing keys.
        long count = 0;
        Number("Count", 0L, 1L << 24, &count);
        for (long i = 1; i <= count && fFault.empty(); i++) {
            std::string path;
            // A bad escape has already been recorded by Text; Fail keeps that first fault, so
            // "missing" is reported only for an absent or empty path.
            if (!Text(std::to_string(i).c_str(), &path) || path.empty())
                Fail(std::to_string(i).c_str(), "missing");
            fState.playlist.push_back(path);
        }
        // A track of the playlist the paths make, which only the player can check once it has
        // added them again.
        long current = 0;
        // The file counts from 1 and keeps 0 for no track: 3 becomes index 2, and 0 becomes -1. A
        // missing key leaves the default, also -1.
        if (Number("Current", 0L, 1L << 30, &current))
            fState.playlistIndex = current - 1;
        Number("Seconds", 0.0, 1e9, &fState.trackSeconds);
    }

private:
    // The raw value of key in the current section; false when the key is missing.
    bool Raw(const char* key, std::string* out) {
        if (!fIni.KeyExists(key))
            return false;
        // ReadValue is told no size, so the buffer must hold the longest line the document is
        // opened with in Load, plus the NUL. Keep the two lengths together.
        fBuffer.resize(size_t(TPlayerSettings::kLineLength) + 1);
        fIni.ReadValue(key, fBuffer.data());
        *out = fBuffer.data();
        return true;
    }

    // False means either a missing key, which is no fault, or a bad escape, which Fail has
    // recorded.
    bool Text(const char* key, std::string* out) {
        std::string raw;
        if (!Raw(key, &raw))
            return false;
        if (!unescape(raw, out)) {
            Fail(key, raw);
            return false;
        }
        return true;
    }

    // Like Text, returns false for a missing key without a fault, and for a bad value with one;
    // *out is then unchanged.
    template <class T> bool Number(const char* key, T low, T high, T* out) {
        std::string raw;
        if (!Raw(key, &raw))
            return false;
        if (!parse_number(raw, low, high, out)) {
            Fail(key, raw);
            return false;
        }
        return true;
    }

    // Splits "120,80" at its commas: start 0 gives 120, start 4 gives 80, then start 7 is past the
    // end. An empty text means no widths, but an empty item, as after the comma in "120,", is a
    // fault.
    void Columns(const std::string& text) {
        size_t start = 0;
        while (start <= text.size() && !text.empty()) {
            size_t comma = text.find(',', start);
            if (comma == std::string::npos)
                comma = text.size();
            int width = 0;
            if (!parse_number(text.substr(start, comma - start), 0, 1 << 16, &width)) {
                Fail("Columns", text);
                return;
            }
            fState.columnWidths.push_back(width);
            start = comma + 1;
        }
    }

    // Later faults are dropped, so the message names the first one met.
    void Fail(const char* key, const std::string& value) {
        if (fFault.empty())
            fFault = std::string("bad value for ") + key + ": \"" + value + "\"";
    }

    TIniFile& fIni;
    TPlayerState& fState;
    std::string fFault;
    std::vector<char> fBuffer;
};

// Writes each value, defaults included. Free texts go through escape, because Read unescapes them;
// numbers and the column list need none.
void write_state(TIniFile& ini, const TPlayerState& state) {
    ini.WriteComment("Written by the player when it closes; read when it starts. Options on the command\n"
                     "line win over what is kept here.");
    ini.ChangeSection(kPlayback);
    ini.WriteValue("Volume", long(state.volume));
    ini.WriteValue("ReplayGain", escape(state.replayGain).c_str());
    ini.WriteValue("Device", escape(state.device).c_str());

    ini.ChangeSection(kWindow);
    ini.WriteValue("X", long(state.windowX));
    ini.WriteValue("Y", long(state.windowY));
    ini.WriteValue("Width", long(state.windowWidth));
    ini.WriteValue("Height", long(state.windowHeight));
    std::string columns;
    for (int width : state.columnWidths)
        columns += (columns.empty() ? "" : ",") + std::to_string(width);
    ini.WriteValue("Columns", columns.c_str());

    ini.ChangeSection(kFiles);
    ini.WriteValue("LastFolder", escape(state.lastFolder).c_str());

    ini.ChangeSection(kPlaylist);
    const long count = long(state.playlist.size());
    ini.WriteValue("Count", count);
    // Without a current track, Current is 0 and the position is written as 0 too, whatever
    // trackSeconds holds.
    const bool placed = state.playlistIndex >= 0;
    ini.WriteValue("Current", placed ? state.playlistIndex + 1 : 0L);
    char seconds[32];
    snprintf(seconds, sizeof(seconds), "%.3f", placed ? state.trackSeconds : 0.0);
    ini.WriteValue("Seconds", seconds);
    for (long i = 0; i < count; i++)
        ini.WriteValue(std::to_string(i + 1).c_str(), escape(state.playlist[size_t(i)]).c_str());
}

// The whole file, or false with *problem when it cannot be read; a missing file is read as empty.
bool read_whole_file(const std::string& path, std::string* text, bool* missing, std::string* problem) {
    *missing = false;
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the check for a
    // regular file below then refuses it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *missing = errno == ENOENT;
        *problem = strerror(errno);
        // A missing file counts as success with *text left as it was; any other error is a
        // failure.
        return *missing;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *problem = S_ISDIR(st.st_mode) ? "it is a folder" : "it is no regular file";
        close(fd);
        return false;
    }
    // Checked before the resize, so that a huge file is not first given memory.
    if (size_t(st.st_size) > TPlayerSettings::kMaxFileSize) {
        *problem = "it is too large for a settings file";
        close(fd);
        return false;
    }
    text->resize(size_t(st.st_size));
    size_t done = 0;
    // read may return less than asked or be interrupted by a signal, so it repeats until the size
    // from fstat is reached. An end before that means the file shrank; bytes added meanwhile are
    // not read.
    while (done < text->size()) {
        const ssize_t got = read(fd, text->data() + done, text->size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            *problem = got < 0 ? strerror(errno) : "it shrank while it was read";
            close(fd);
            return false;
        }
        done += size_t(got);
    }
    close(fd);
    return true;
}

} // namespace

TPlayerSettings::TPlayerSettings(std::string path) : fPath(std::move(path)) {}

std::string TPlayerSettings::DefaultPath(const char* program) {
    BPath folder;
    // false: only looks the folder up and does not create it; Save makes what is missing.
    if (find_directory(B_USER_SETTINGS_DIRECTORY, &folder, false) != B_OK || folder.Path() == nullptr)
        return {};
    return std::string(folder.Path()) + "/kestrune/" + program + ".ini";
}

// State and fDamaged are reset first, so each early return leaves the defaults. An unreadable file
// does not set fDamaged; only bad content does.
bool TPlayerSettings::Load(TPlayerState* state, std::string* problem) {
    *state = TPlayerState();
    fDamaged = false;
    std::string text, cause;
    bool missing = false;
    if (!read_whole_file(fPath, &text, &missing, &cause)) {
        *problem = "cannot read the settings file " + fPath + ": " + cause;
        return false;
    }
    if (missing || text.empty())
        return true;

    std::string fault;
    if (text.find('\0') != std::string::npos) {
        fault = "it holds binary data";
    } else {
        // The document reads from memory: the file was read once, and nothing is written back.
        BMemoryIO stream(static_cast<const void*>(text.data()), text.size());
        TIniFile ini(&stream, kLineLength);
        // Filled apart from *state, so that a fault half-way through does not leave a mix of read
        // values and defaults.
        TPlayerState read;
        TStateReader reader(ini, read);
        reader.Read();
        fault = reader.Fault();
        if (fault.empty())
            *state = std::move(read);
    }
    if (fault.empty())
        return true;
    fDamaged = true;
    *problem = "the settings file " + fPath + " is damaged (" + fault + "); the defaults are used";
    return false;
}

bool TPlayerSettings::Save(const TPlayerState& state, std::string* error) {
    namespace fs = std::filesystem;
    const fs::path path(fPath);
    const fs::path folder = path.parent_path();
    std::error_code made;
    if (!folder.empty() && !fs::is_directory(folder)) {
        fs::create_directories(folder, made);
        // Only a folder made here gets mode 0700; one that already exists keeps its mode, and so
        // do any parents created along the way.
        if (!made)
            fs::permissions(folder, fs::perms::owner_all, made);
        if (made) {
            *error = "cannot save the settings to " + fPath + ": cannot make " + folder.string() + ": " +
                     made.message();
            return false;
        }
    }

    // In the same folder as the target, because rename cannot cross file systems. mkstemp replaces
    // the X's with a unique ending and creates the file.
    std::string temporary = fPath + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *error = "cannot save the settings to " + fPath + ": " + strerror(errno);
        return false;
    }
    close(fd);
    bool written = false;
    {
        // The inner block closes the document before the file is opened again for fsync.
        TIniFile ini(temporary.c_str(), B_READ_WRITE, kLineLength);
        write_state(ini, state);
        written = ini.Flush(true);
    }
    // On the disk before the rename makes it the settings file, so that a crash leaves the old file
    // or the new one, never an empty one.
    const int sync = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    written = written && sync >= 0 && fsync(sync) == 0;
    if (sync >= 0)
        close(sync);
    // Must come before the final rename, which would overwrite the damaged file. An earlier
    // .damaged file is replaced.
    if (written && fDamaged)
        rename(fPath.c_str(), (fPath + ".damaged").c_str());
    if (!written || rename(temporary.c_str(), fPath.c_str()) != 0) {
        *error =
            "cannot save the settings to " + fPath + ": " + (written ? strerror(errno) : "the write failed");
        unlink(temporary.c_str());
        return false;
    }
    // The file is now a good one, so the next Save must not set it aside.
    fDamaged = false;
    return true;
}
