/*
 * Pins down how path strings are split, joined and trimmed as plain text, without touching the
 * file system. One table holds a call, its label and its expected result per row, and a second
 * test chains the functions the way a nested path is taken apart.
 */
#include <base/path_string.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The call is wrapped in a function so that it runs inside the loop, next to the label printed
// when it fails. Comparing std::string with the expected text compares characters, not pointers.
struct Case {
    const char* call;
    std::function<std::string()> run;
    const char* expected;
};

} // namespace

// add_ext adds only when the last path part has no dot: "song.wav" stays, "dir.old/song" becomes
// "dir.old/song.mp3", and ".profile" counts as having an extension. The dot is always supplied, so
// passing ".mp3" gives "song..mp3". reext swaps what follows the last dot, so "a.tar.gz" becomes
// "a.tar.zip", and it adds an extension where there is none.
TEST(PathString, Table) {
    // extract_file_ext takes what follows the last dot of the whole string, folders included,
    // hence "old/song". The number given to the folder function is how many characters to keep
    // from the last slash on: 0 drops the slash, 1 keeps it, and 5 on "/a/b" stops at the end of
    // the string. Without a slash the folder is empty. trim removes spaces and tabs but keeps line
    // feeds.
    const Case cases[] = {
        {"add_ext(song, mp3)", [] { return add_ext("song", "mp3"); }, "song.mp3"},
        {"add_ext(song.wav, mp3)", [] { return add_ext("song.wav", "mp3"); }, "song.wav"},
        {"add_ext(dir.old/song, mp3)", [] { return add_ext("dir.old/song", "mp3"); }, "dir.old/song.mp3"},
        {"add_ext(dir/.profile, x)", [] { return add_ext("dir/.profile", "x"); }, "dir/.profile"},
        {"add_ext(dir/, x)", [] { return add_ext("dir/", "x"); }, "dir/.x"},
        {"add_ext(, x)", [] { return add_ext("", "x"); }, ".x"},
        {"add_ext(song, )", [] { return add_ext("song", ""); }, "song."},
        {"add_ext(song, .mp3)", [] { return add_ext("song", ".mp3"); }, "song..mp3"},

        {"reext(song.wav, mp3)", [] { return reext("song.wav", "mp3"); }, "song.mp3"},
        {"reext(song, mp3)", [] { return reext("song", "mp3"); }, "song.mp3"},
        {"reext(a.tar.gz, zip)", [] { return reext("a.tar.gz", "zip"); }, "a.tar.zip"},
        {"reext(dir.old/song, mp3)", [] { return reext("dir.old/song", "mp3"); }, "dir.old/song.mp3"},
        {"reext(song., mp3)", [] { return reext("song.", "mp3"); }, "song.mp3"},

        {"extract_file_body(/a/b/song.mp3)", [] { return extract_file_body("/a/b/song.mp3"); }, "song"},
        {"extract_file_body(a.tar.gz)", [] { return extract_file_body("a.tar.gz"); }, "a.tar"},
        {"extract_file_body(dir.old/song)", [] { return extract_file_body("dir.old/song"); }, "song"},
        {"extract_file_body(/a/.profile)", [] { return extract_file_body("/a/.profile"); }, ""},
        {"extract_file_body(/a/b/)", [] { return extract_file_body("/a/b/"); }, ""},

        {"extract_file_ext(song.mp3)", [] { return extract_file_ext("song.mp3"); }, "mp3"},
        {"extract_file_ext(a.tar.gz)", [] { return extract_file_ext("a.tar.gz"); }, "gz"},
        {"extract_file_ext(song)", [] { return extract_file_ext("song"); }, ""},
        {"extract_file_ext(song.)", [] { return extract_file_ext("song."); }, ""},
        {"extract_file_ext(dir.old/song)", [] { return extract_file_ext("dir.old/song"); }, "old/song"},

        {"folder(/a/b/c, 0)", [] { return extract_file_folder_path_kernel("/a/b/c", 0); }, "/a/b"},
        {"folder(/a/b/c, 1)", [] { return extract_file_folder_path_kernel("/a/b/c", 1); }, "/a/b/"},
        {"folder(/a/b/, 0)", [] { return extract_file_folder_path_kernel("/a/b/", 0); }, "/a/b"},
        {"folder(/c, 0)", [] { return extract_file_folder_path_kernel("/c", 0); }, ""},
        {"folder(/c, 1)", [] { return extract_file_folder_path_kernel("/c", 1); }, "/"},
        {"folder(c, 1)", [] { return extract_file_folder_path_kernel("c", 1); }, ""},
        {"folder(/a/b, 5) is capped", [] { return extract_file_folder_path_kernel("/a/b", 5); }, "/a/b"},

        {"extract_file_name(/a/b/c.mp3)", [] { return extract_file_name("/a/b/c.mp3"); }, "c.mp3"},
        {"extract_file_name(c.mp3)", [] { return extract_file_name("c.mp3"); }, "c.mp3"},
        {"extract_file_name(/a/b/)", [] { return extract_file_name("/a/b/"); }, ""},

        {"trim(  a b \\t)", [] { return trim("  a b \t"); }, "a b"},
        {"trim( \\t )", [] { return trim(" \t "); }, ""},
        {"trim()", [] { return trim(""); }, ""},
        {"trim(\\na\\n)", [] { return trim("\na\n"); }, "\na\n"},
        {"trim(x)", [] { return trim("x"); }, "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.run(), c.expected) << c.call;
}

TEST(PathString, VirtualEntryPathRoundTrip) {
    // How entry paths are taken apart: the index folder, and the name behind it.
    const std::string path = "/tmp/ZEPAR/home/u/album.zip/3/track.flac";
    EXPECT_EQ(extract_file_name(path), "track.flac");
    // With 0 the slash goes too, and the next step relies on that: the name behind a closing slash
    // is empty, so "3" would be lost.
    std::string indexFolder = extract_file_folder_path_kernel(path, 0);
    EXPECT_EQ(extract_file_name(indexFolder), "3");
    // Keeps the slash, so a new index can be appended directly.
    EXPECT_EQ(extract_file_folder_path_kernel(indexFolder, 1), "/tmp/ZEPAR/home/u/album.zip/");
}
