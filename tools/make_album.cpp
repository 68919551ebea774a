// kestrune-make-album: writes a small sample album into a folder: three tones (FLAC, Ogg Vorbis,
// WAV), packed into a zip with a sub-folder and into a 7z, to try kestrune-play with.

#include <tools/album_writer.h>

#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

// Writes each tone of the table as a loose file and collects, on the way, the names and paths that
// go into the zip and into the 7z. The archives come last, since their items refer to the finished
// files by path. The first failure reported ends the program with 1 and leaves in place what was
// already written.
struct TAlbumTrack {
    const char* title;
    double frequency;
    TToneFormat format;
    const char* zipFolder;
};

const TAlbumTrack kTracks[] = {
    {"Low A", 220.0, TToneFormat::kFlac, "Sample Album/"},
    {"Middle C", 261.63, TToneFormat::kOgg, "Sample Album/"},
    {"High E", 659.25, TToneFormat::kWav, "Sample Album/Bonus/"},
};

} // namespace

int main(int argc, char** argv) {
    // argv[1] is looked at only when it is the sole argument. Help therefore leaves with argc 2
    // and status 0, a wrong count with status 2.
    if (argc != 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
        std::cerr << "Usage: kestrune-make-album FOLDER\n"
                     "Writes FOLDER/tones/ (a FLAC, an Ogg Vorbis and a WAV tone), FOLDER/album.zip (the\n"
                     "tones in a folder with a sub-folder, and a text file) and FOLDER/album.7z.\n";
        return argc == 2 ? 0 : 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code made;
    std::filesystem::create_directories(folder / "tones", made);
    if (made) {
        std::cerr << "kestrune-make-album: cannot create " << (folder / "tones").string() << ": "
                  << made.message() << "\n";
        return 1;
    }
    std::string error;
    // The two folders have no file behind them, hence the empty path; they precede the entries
    // placed in them.
    std::vector<TArchiveItem> zipItems{{"Sample Album/", ""}, {"Sample Album/Bonus/", ""}};
    std::vector<TArchiveItem> sevenZipItems;
    for (const TAlbumTrack& track : kTracks) {
        TToneSpec tone;
        tone.frequency = track.frequency;
        tone.seconds = 2.5;
        tone.format = track.format;
        const std::string name = std::string(track.title) + "." + tone_extension(track.format);
        const std::string path = (folder / "tones" / name).string();
        if (!write_tone(path, tone, error)) {
            std::cerr << "kestrune-make-album: " << error << "\n";
            return 1;
        }
        std::cout << "  wrote " << path << "\n";
        // zipFolder is joined as it stands, so it must end in '/'; the 7z gets the bare name and
        // stays flat.
        zipItems.push_back({std::string(track.zipFolder) + name, path});
        sevenZipItems.push_back({name, path});
    }
    const std::string notes = (folder / "tones" / "notes.txt").string();
    {
        // The inner block closes the stream, which flushes the text before write_archive is given
        // its path.
        std::ofstream text(notes);
        text << "Three tones written by kestrune-make-album. This text file is no audio: the player skips "
                "it.\n";
    }
    zipItems.push_back({"Sample Album/notes.txt", notes});

    const std::string zip = (folder / "album.zip").string();
    const std::string sevenZip = (folder / "album.7z").string();
    if (!write_archive(zip, TArchiveFormat::kZip, zipItems, error) ||
        !write_archive(sevenZip, TArchiveFormat::kSevenZip, sevenZipItems, error)) {
        std::cerr << "kestrune-make-album: " << error << "\n";
        return 1;
    }
    // Folders count as entries: 2 folders, 3 tones and the text file make 6 for the zip, against 3
    // for the 7z.
    std::cout << "  wrote " << zip << " (" << zipItems.size() << " entries, with a sub-folder)\n"
              << "  wrote " << sevenZip << " (" << sevenZipItems.size() << " entries)\n";
    return 0;
}
