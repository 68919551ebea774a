// The compact table of an archive's listed entries gives back every entry exactly as posted, whatever
// its paths share with the others.

#include <host/TListedEntries.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ListedEntries, GivesBackEveryEntryAsPosted) {
    const std::string work = "/tmp/kestrune-1000/instance-7/ZEPAR/music/album.zip/";
    const std::string longName(100000, 'n');
    const std::vector<TListedEntry> posted = {
        {work + "0/01 Intro.flac", "CD1/01 Intro.flac", false},
        {work + "1/", "CD1/", true},
        // No in-archive path, and one that ends otherwise than the virtual path.
        {work + "2/b.wav", "", false},
        {work + "3/c.wav", "c.wav.part", false},
        // A path of another archive than the first one's, and one that shares nothing at all.
        {"/tmp/kestrune-1000/instance-7/ZEPAR/other.zip/4/d.wav", "d.wav", false},
        {"relative", "relative", false},
        {"", "", false},
        // Longer than a block.
        {work + "5/" + longName, "x/" + longName, false},
        {work + "6/e.wav", "e.wav", false},
    };
    TListedEntries entries;
    for (const TListedEntry& entry : posted)
        entries.Add(entry.path, entry.entryPath, entry.folder);
    ASSERT_EQ(posted.size(), entries.size());
    for (size_t i = 0; i < posted.size(); i++) {
        EXPECT_EQ(posted[i].path, entries.Path(i)) << i;
        EXPECT_EQ(posted[i].entryPath, entries.EntryPath(i)) << i;
        EXPECT_EQ(posted[i].folder, entries.Folder(i)) << i;
    }
    // A table moved keeps its entries where they were.
    const std::string_view kept = entries.EntryPath(0);
    TListedEntries moved = std::move(entries);
    EXPECT_EQ(posted[0].path, moved.Path(0));
    EXPECT_EQ(kept.data(), moved.EntryPath(0).data());
}

} // namespace
