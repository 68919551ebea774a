/*
 * Reads a cue sheet line by line into files and tracks, and works out which stretch of its file a
 * track covers. The first word of a line picks the action, and the helpers then consume the rest
 * from the same view. Lines depend on those before them: a TRACK belongs to the latest FILE, and
 * titles and indexes to the current track. Unknown commands and unreadable numbers are passed
 * over; parsing fails only when no track has a start or the starts within a file do not rise.
 */
#include <host/album/cue_sheet.h>

#include <cctype>
#include <charconv>

namespace {

// Only word is raised to upper case, so keyword must be given in upper case.
bool same_word(std::string_view word, std::string_view keyword) {
    if (word.size() != keyword.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(word[i])) != keyword[i])
            return false;
    }
    return true;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

/// Splits off the first word of line (up to white space).
std::string_view take_word(std::string_view& line) {
    line = trim(line);
    size_t end = 0;
    while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])))
        ++end;
    std::string_view word = line.substr(0, end);
    // The white space after the word stays in line; the next helper trims it.
    line.remove_prefix(end);
    return word;
}

/// A value: quoted (with \" for a quote inside, as some taggers write), or the rest of the line
/// when it is not quoted, since hand-written sheets leave spaces unquoted.
std::string take_value(std::string_view& line) {
    line = trim(line);
    std::string value;
    if (line.empty() || line.front() != '"') {
        value.assign(line);
        line = {};
        return value;
    }
    size_t i = 1;
    // A missing closing quote is tolerated: the value then runs to the end of the line.
    for (; i < line.size() && line[i] != '"'; ++i) {
        // Drops the backslash only in front of a quote, so other backslashes, as in Windows paths,
        // are kept.
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '"')
            ++i;
        value += line[i];
    }
    // Steps past the closing quote when there is one; otherwise i is already the end of the line.
    line.remove_prefix(i < line.size() ? i + 1 : i);
    return value;
}

/// FILE "name" TYPE: the type is the last word; a name without quotes may hold spaces.
std::string take_file_name(std::string_view line) {
    line = trim(line);
    if (!line.empty() && line.front() == '"')
        return take_value(line);
    // The unquoted line My Album.wav WAVE gives "My Album.wav"; a single word is taken whole as
    // the name.
    size_t lastSpace = line.find_last_of(" \t");
    return std::string(lastSpace == std::string_view::npos ? line : trim(line.substr(0, lastSpace)));
}

// The whole text must be the number: "12a" fails, as do negative and overflowing values. value may
// have been changed even then, so callers must test the result.
bool parse_number(std::string_view text, int64_t& value) {
    if (text.empty())
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

/// mm:ss:ff (minutes may pass 99 on long images) in CD frames.
bool parse_time(std::string_view text, int64_t& frames) {
    size_t first = text.find(':');
    size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos)
        return false;
    int64_t minutes = 0, seconds = 0, sectors = 0;
    // The cap on minutes keeps the multiplication below far from overflow.
    if (!parse_number(text.substr(0, first), minutes) ||
        !parse_number(text.substr(first + 1, second - first - 1), seconds) ||
        !parse_number(text.substr(second + 1), sectors) || seconds >= 60 || sectors >= kCueFramesPerSecond ||
        minutes > 100000)
        return false;
    // At the CD's 75 frames a second, 02:30:15 is 150 * 75 + 15 = 11265.
    frames = (minutes * 60 + seconds) * kCueFramesPerSecond + sectors;
    return true;
}

} // namespace

bool parse_cue_sheet(std::string_view text, TCueSheet& sheet, std::string& error) {
    sheet = TCueSheet();
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::string currentFile;
    TCueTrack* track = nullptr;
    while (!text.empty()) {
        size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::string_view command = take_word(line);
        if (same_word(command, "FILE")) {
            currentFile = take_file_name(line);
            sheet.files.push_back(currentFile);
            // Until the next TRACK line there is no current track, so an INDEX here is ignored.
            track = nullptr;
        } else if (same_word(command, "TRACK")) {
            int64_t number = 0;
            // A TRACK without a file or with a bad number clears the current track, so that its
            // INDEX lines do not overwrite those of the track before it.
            if (currentFile.empty() || !parse_number(take_word(line), number) || number > 99) {
                track = nullptr;
                continue;
            }
            // emplace_back() may move the tracks, which would leave an older pointer dangling;
            // track is therefore set anew with each addition.
            TCueTrack& added = sheet.tracks.emplace_back();
            added.number = int(number);
            added.file = currentFile;
            track = &added;
        } else if (same_word(command, "TITLE") || same_word(command, "PERFORMER")) {
            // With a current track the value is the track's, and before any track the album's.
            // Otherwise it is dropped, so the album's own title is not overwritten late.
            std::string value = take_value(line);
            bool title = same_word(command, "TITLE");
            if (track != nullptr)
                (title ? track->title : track->performer) = value;
            else if (sheet.tracks.empty())
                (title ? sheet.title : sheet.performer) = value;
        } else if (same_word(command, "INDEX") && track != nullptr) {
            int64_t number = 0;
            int64_t frames = 0;
            // The number must be taken before the time, since each take_word() advances line. On
            // failure the track keeps what it had.
            if (!parse_number(take_word(line), number) || !parse_time(take_word(line), frames))
                continue;
            // INDEX 02 and above are ignored: they mark points inside a track and move neither its
            // start nor its pregap.
            if (number == 0)
                track->pregap = frames;
            else if (number == 1)
                track->start = frames;
        }
    }
    // A track without INDEX 01 has no place to start; later tracks of its file keep theirs.
    std::erase_if(sheet.tracks, [](const TCueTrack& each) { return each.start < 0; });
    // Runs after the removal, so each track is compared with the neighbour that cue_track_span()
    // will use as well. Equal starts are refused too, as they would make an empty span.
    for (size_t i = 1; i < sheet.tracks.size(); ++i) {
        const TCueTrack& before = sheet.tracks[i - 1];
        if (before.file == sheet.tracks[i].file && sheet.tracks[i].start <= before.start) {
            error =
                "track " + std::to_string(sheet.tracks[i].number) + " starts before the track ahead of it";
            return false;
        }
    }
    if (sheet.tracks.empty()) {
        error = "no track with an INDEX 01";
        return false;
    }
    return true;
}

// index must be below sheet.tracks.size(); it is not checked.
TCueSpan cue_track_span(const TCueSheet& sheet, size_t index, int sampleRate) {
    auto to_frames = [sampleRate](const TCueTrack& each) {
        // A startSample that is set wins over the time. Multiplying first keeps precision: frame 3
        // at 32000 Hz is 96000 / 75 = 1280, while dividing first would give 1278.
        return each.startSample >= 0 ? each.startSample : each.start * sampleRate / kCueFramesPerSecond;
    };
    const TCueTrack& track = sheet.tracks[index];
    TCueSpan span;
    span.startFrame = to_frames(track);
    // The end is the next track's INDEX 01, so that track's pregap plays at the end of this one
    // and the spans join without a gap. For the last track of a file endFrame keeps its default.
    if (index + 1 < sheet.tracks.size() && sheet.tracks[index + 1].file == track.file)
        span.endFrame = to_frames(sheet.tracks[index + 1]);
    return span;
}
