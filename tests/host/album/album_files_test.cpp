/*
 * Checks how the files of an album are told apart, with names and text passed in as plain strings.
 * One function judges a single name, one picks a cover from a list of names, and one turns
 * playlist text into indexes into a track list. The first two are run over tables of cases, the
 * third over one playlist that mixes its awkward lines.
 */
#include <host/album/album_files.h>

#include <gtest/gtest.h>

namespace {

// Letter case does not matter, and an unknown or absent extension still counts as possible audio.
// The folder can outweigh the extension: the .flac under __MACOSX is a side file.
TEST(AlbumFilesTest, TellsTracksFromWhatComesWithThem) {
    struct Case {
        const char* name;
        TAlbumFileKind kind;
    } const cases[] = {
        {"01 Intro.flac", TAlbumFileKind::kMaybeAudio}, {"Disc 1/02.APE", TAlbumFileKind::kMaybeAudio},
        {"track.xyz", TAlbumFileKind::kMaybeAudio},     {"noextension", TAlbumFileKind::kMaybeAudio},
        {"Scans/Front.JPG", TAlbumFileKind::kPicture},  {"cover.png", TAlbumFileKind::kPicture},
        {"Album.cue", TAlbumFileKind::kCueSheet},       {"00 - album.m3u8", TAlbumFileKind::kPlaylist},
        {"Album.log", TAlbumFileKind::kSideFile},       {"info.nfo", TAlbumFileKind::kSideFile},
        {"Album.accurip", TAlbumFileKind::kSideFile},   {"checksums.md5", TAlbumFileKind::kSideFile},
        {"album.sfv", TAlbumFileKind::kSideFile},       {"__MACOSX/._01.flac", TAlbumFileKind::kSideFile},
    };
    for (const Case& each : cases)
        EXPECT_EQ(album_file_kind(each.name), each.kind) << each.name;
}

// Rank beats position: Cover.PNG wins from last place over Folder.jpg. With no known name a lone
// picture is taken, while two such pictures give an empty string.
TEST(AlbumFilesTest, ChoosesTheCoverByNameThenTheOnlyPicture) {
    using Names = std::vector<std::string>;
    struct Case {
        Names names;
        const char* cover;
    } const cases[] = {
        {{"01.flac", "back.jpg", "Folder.jpg", "Cover.PNG"}, "Cover.PNG"},
        {{"01.flac", "folder.jpg", "front.jpg"}, "folder.jpg"},
        {{"AlbumArt_{ABC}_Large.jpg", "back.jpg"}, "AlbumArt_{ABC}_Large.jpg"},
        {{"01.flac", "scan.jpeg"}, "scan.jpeg"},
        {{"01.flac", "back.jpg", "inlay.jpg"}, ""},
        {{"01.flac", "cover.gif"}, "cover.gif"},
        {{"01.flac", "cover.txt"}, ""},
    };
    for (const Case& each : cases)
        EXPECT_EQ(choose_cover(each.names), each.cover) << each.names.front();
}

TEST(AlbumFilesTest, APlaylistGivesTheOrderAndTheRestFollows) {
    std::vector<std::string> tracks = {"01 A.flac", "02 B.flac", "03 C.flac", "CD2/01 D.flac", "bonus.flac"};
    const char playlist[] = "\xEF\xBB\xBF#EXTM3U\r\n"
                            "#EXTINF:123,Artist - C\r\n"
                            "03 C.flac\r\n"
                            ".\\cd2\\01 D.flac\r\n"
                            "missing.flac\r\n"
                            "01 A.flac\r\n"
                            "03 C.flac\r\n"
                            "  \r\n"
                            "02 B.flac";
    // By line: 03 C is index 2, the cd2 line matches index 3 despite its backslashes and case, the
    // missing file is dropped, 01 A is 0, the repeat of 03 C adds nothing, 02 B is 1, and the
    // unlisted bonus.flac follows as 4.
    EXPECT_EQ(order_by_playlist(playlist, tracks), (std::vector<size_t>{2, 3, 0, 1, 4}));
    EXPECT_EQ(order_by_playlist("", tracks), (std::vector<size_t>{0, 1, 2, 3, 4}));
}

} // namespace
