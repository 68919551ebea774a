// Archives inside archives through the real add-on and translators: an extracted entry that a
// translator claims is announced as the archive branch announces an offered one, its entries lie under
// its own path in the work folder, the depth is bounded, and an inner archive removed to keep within
// the budget comes back when one of its entries is asked for.

#include <tests/plugin/addon_fixture.h>
#include <tests/support/ScopedEnv.h>
#include <tests/support/zip_quine.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class NestedArchiveTest : public AddonTest {
protected:
    // Writes a zip with Python's zipfile: entries are (name, file to store) pairs, by their paths,
    // deflated (an inner archive is then extracted), or stored as they are (then read where it lies).
    void Zip(const fs::path& archive, const std::vector<std::pair<std::string, fs::path>>& entries,
             bool stored = false) {
        std::string command = std::string("python3 -c 'import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], "
                                          "\"w\", zipfile.") +
                              (stored ? "ZIP_STORED" : "ZIP_DEFLATED") +
                              ")\n"
                              "for i in range(2, len(sys.argv), 2): z.write(sys.argv[i + 1], sys.argv[i])\n"
                              "z.close()' '" +
                              archive.string() + "'";
        for (const auto& [name, file] : entries)
            command += " '" + name + "' '" + file.string() + "'";
        ASSERT_EQ(0, std::system(command.c_str())) << command;
    }

    static bool ListingsEnded() { return find_thread(kListingThreadName) < 0; }

    // What the add-on posted since `from`, once its listings ended.
    std::vector<PostedMessage> Since(size_t from) {
        EXPECT_TRUE(WaitUntil(ListingsEnded));
        handler->Flush();
        std::vector<PostedMessage> all = handler->Messages();
        return std::vector<PostedMessage>(all.begin() + std::ptrdiff_t(std::min(from, all.size())),
                                          all.end());
    }

    // Offers or extracts path as a host does, admitting every entry the answer brings; the entries.
    std::vector<std::string> Ask(const std::string& path) {
        const size_t before = handler->Messages().size();
        EXPECT_FALSE(plugin->IsOur(path.c_str()));
        std::vector<std::string> entries;
        for (const PostedMessage& message : Since(before)) {
            if (message.what == kMsgAddEntry) {
                EXPECT_TRUE(plugin->IsOur(message.fileName.c_str()));
                entries.push_back(message.fileName);
            }
        }
        return entries;
    }
};

TEST_F(NestedArchiveTest, AnInnerArchiveIsAnnouncedAndItsEntriesLieUnderItsPath) {
    WriteFile("src/01 Intro.flac", "intro");
    WriteFile("src/02 Song.flac", "song");
    Zip(root / "CD1.zip",
        {{"01 Intro.flac", root / "src/01 Intro.flac"}, {"02 Song.flac", root / "src/02 Song.flac"}});
    Zip(root / "Box Set.zip", {{"CD1.zip", root / "CD1.zip"}, {"notes.flac", root / "src/01 Intro.flac"}});

    const std::vector<std::string> outer = Ask((root / "Box Set.zip").string());
    ASSERT_EQ(2u, outer.size());
    const size_t before = handler->Messages().size();
    const std::vector<std::string> inner = Ask(outer[0]);
    // The extracted zip is there, declined as a file, and announced as an archive.
    ASSERT_TRUE(fs::is_regular_file(outer[0]));
    EXPECT_FALSE(plugin->IsOur(outer[0].c_str()));
    const std::vector<PostedMessage> posted = Since(before);
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(kMsgArchiveFound, posted[0].what);
    EXPECT_EQ(outer[0], posted[0].fileName);
    ASSERT_EQ(2u, inner.size());
    const std::string under = Harbo()->workFolder + outer[0].substr(1) + "/";
    for (const std::string& entry : inner)
        EXPECT_EQ(0u, entry.rfind(under, 0)) << entry;
    EXPECT_EQ("intro", [&] {
        plugin->IsOur(inner[0].c_str());
        return ReadFile(inner[0]);
    }());
    EXPECT_FALSE(plugin->IsOur(inner[1].c_str()));
    EXPECT_EQ("song", ReadFile(inner[1]));
    // A plain entry is no archive: nothing is announced for it.
    const size_t plain = handler->Messages().size();
    EXPECT_TRUE(Ask(outer[1]).empty());
    EXPECT_TRUE(handler->Messages(kMsgArchiveFound).size() == 2u);
    EXPECT_EQ(plain, handler->Messages().size());
}

// A zip whose entry inflates to the zip itself, kept under another name than its entry's: it ends at
// the default limit with one clear message, and Cleanup leaves nothing of the levels behind.
// An archive stored as it is inside a zip is read where it lies, a zip or a 7z, also one level deeper
// (inside a stored one that is read so too) and in a zip of zip64 records: nothing of it is written,
// its entries come out whole, and an outer archive rewritten since is told. Inside an extracted
// archive, a stored one is extracted.
TEST_F(NestedArchiveTest, AStoredInnerArchiveIsReadWhereItLies) {
    WriteFile("src/01 Intro.flac", "intro");
    WriteFile("src/02 Song.flac", "song");
    Zip(root / "CD1.zip",
        {{"01 Intro.flac", root / "src/01 Intro.flac"}, {"02 Song.flac", root / "src/02 Song.flac"}}, true);
    ASSERT_EQ(0, std::system(("cd '" + (root / "src").string() +
                              "' && 7z a -bd -mx0 ../CD2.7z '01 Intro.flac' >/dev/null")
                                 .c_str()));
    Zip(root / "Discs.zip", {{"CD1.zip", root / "CD1.zip"}}, true);
    const fs::path box = root / "Box Set.zip";
    Zip(box, {{"Discs.zip", root / "Discs.zip"}, {"CD2.7z", root / "CD2.7z"}}, true);

    const std::vector<std::string> outer = Ask(box.string());
    ASSERT_EQ(2u, outer.size());
    const std::vector<std::string> discs = Ask(outer[0]);
    ASSERT_EQ(1u, discs.size());
    const std::vector<std::string> cd1 = Ask(discs[0]);
    ASSERT_EQ(2u, cd1.size());
    const std::vector<std::string> cd2 = Ask(outer[1]);
    ASSERT_EQ(1u, cd2.size());
    EXPECT_EQ(4u, handler->Messages(kMsgArchiveFound).size());
    for (const std::string& inner : {outer[0], discs[0], outer[1]})
        EXPECT_FALSE(fs::exists(inner)) << inner;
    EXPECT_FALSE(plugin->IsOur(cd1[1].c_str()));
    EXPECT_EQ("song", ReadFile(cd1[1]));
    EXPECT_FALSE(plugin->IsOur(cd2[0].c_str()));
    EXPECT_EQ("intro", ReadFile(cd2[0]));
    size_t files = 0;
    for (const auto& file : fs::recursive_directory_iterator(Harbo()->workFolder))
        files += file.is_regular_file() ? 1 : 0;
    EXPECT_EQ(2u, files);
    EXPECT_TRUE(handler->Messages(kMsgEntryFailed).empty());

    // Info-ZIP's zip64 records (zip -fz) lead to the same bytes.
    const fs::path zip64 = root / "Zip64 Box.zip";
    ASSERT_EQ(0, std::system(("cd '" + root.string() + "' && zip -q -0 -fz 'Zip64 Box.zip' CD2.7z").c_str()));
    const std::vector<std::string> wide = Ask(zip64.string());
    ASSERT_EQ(1u, wide.size());
    const std::vector<std::string> cd2Again = Ask(wide[0]);
    ASSERT_EQ(1u, cd2Again.size());
    EXPECT_FALSE(fs::exists(wide[0]));
    EXPECT_FALSE(plugin->IsOur(cd2Again[0].c_str()));
    EXPECT_EQ("intro", ReadFile(cd2Again[0]));

    // Inside an archive that had to be extracted (the work folder may evict it), one stored there is
    // extracted too.
    const fs::path deflated = root / "Deflated Box.zip";
    Zip(deflated, {{"Discs.zip", root / "Discs.zip"}});
    const std::vector<std::string> packed = Ask(deflated.string());
    ASSERT_EQ(1u, packed.size());
    const std::vector<std::string> unpacked = Ask(packed[0]);
    ASSERT_EQ(1u, unpacked.size());
    const std::vector<std::string> cd1Again = Ask(unpacked[0]);
    ASSERT_EQ(2u, cd1Again.size());
    EXPECT_TRUE(fs::is_regular_file(packed[0]));
    EXPECT_TRUE(fs::is_regular_file(unpacked[0]));
    EXPECT_FALSE(plugin->IsOur(cd1Again[0].c_str()));
    EXPECT_EQ("intro", ReadFile(cd1Again[0]));

    // The same bytes with a new time: no longer the file listed, so nothing is read of it.
    fs::last_write_time(box, fs::last_write_time(box) + std::chrono::hours(1));
    const size_t before = handler->Messages().size();
    EXPECT_FALSE(plugin->IsOur(cd1[0].c_str()));
    EXPECT_FALSE(fs::exists(cd1[0]));
    const std::vector<PostedMessage> failed = Since(before);
    ASSERT_EQ(1u, failed.size());
    EXPECT_EQ(kMsgEntryFailed, failed[0].what);
    EXPECT_EQ(cd1[0], failed[0].fileName);
    EXPECT_EQ(std::string(kReasonArchiveChanged) + ": " + box.string(), failed[0].reason);
}

TEST_F(NestedArchiveTest, AZipThatHoldsItselfEndsAtTheLimitAndLeavesNothing) {
    const fs::path box = root / "box.zip";
    ASSERT_TRUE(write_zip_quine(box.string(), "again.zip"));
    std::vector<std::string> entries = Ask(box.string());
    std::string last;
    int levels = 0;
    while (entries.size() == 1 && levels <= kDefaultArchiveDepth + 1) {
        last = entries[0];
        entries = Ask(last);
        levels++;
        EXPECT_EQ(ReadFile(box), ReadFile(last)) << "level " << levels;
    }
    EXPECT_EQ(kDefaultArchiveDepth + 1, levels);
    EXPECT_TRUE(entries.empty());
    const std::vector<PostedMessage> failed = handler->Messages(kMsgEntryFailed);
    ASSERT_EQ(1u, failed.size());
    EXPECT_EQ(last, failed[0].fileName);
    EXPECT_EQ(kReasonNestedTooDeep + std::string(": the limit is 4 deep"), failed[0].reason);
    EXPECT_EQ(size_t(kDefaultArchiveDepth + 1), handler->Messages(kMsgArchiveFound).size());
    plugin->Cleanup();
    EXPECT_TRUE(Tree(Base()).empty());
}

// Each level a zip of its own that holds the one before, as a chain of differently named copies would;
// deflated, each level is extracted, stored, each is read where it lies: the limit holds either way.
TEST_F(NestedArchiveTest, ArchivesDeeperThanTheLimitAreTold) {
    ScopedEnv depth(kArchiveDepthVariable, "2");
    WriteFile("level0.flac", "deepest");
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored" : "deflated");
        DestroyPlugin();
        CreatePlugin();
        const size_t before = handler->Messages().size();
        fs::path inside = root / "level0.flac";
        for (int level = 1; level <= 6; level++) {
            const fs::path archive = root / ("level" + std::to_string(level) + ".zip");
            Zip(archive, {{inside.filename().string(), inside}}, stored);
            inside = archive;
        }
        std::vector<std::string> entries = Ask(inside.string());
        std::string third;
        for (int level = 1; level <= 3; level++) {
            ASSERT_EQ(1u, entries.size()) << "level " << level;
            third = entries[0];
            entries = Ask(entries[0]);
        }
        // Two levels inside the named archive are listed; the third is told, not listed.
        EXPECT_TRUE(entries.empty());
        std::vector<PostedMessage> failed;
        size_t found = 0;
        for (const PostedMessage& message : Since(before)) {
            if (message.what == kMsgEntryFailed)
                failed.push_back(message);
            found += message.what == kMsgArchiveFound ? 1 : 0;
        }
        ASSERT_EQ(1u, failed.size());
        EXPECT_EQ(third, failed[0].fileName);
        EXPECT_EQ(kReasonNestedTooDeep, failure_cause(failed[0].reason)) << failed[0].reason;
        EXPECT_EQ(3u, found);
        EXPECT_EQ(stored, !fs::exists(third));
    }
}

TEST_F(NestedArchiveTest, AnInnerArchiveStaysWhileItsEntriesAreToComeAndTheBudgetHoldsForTheTree) {
    for (const char* name : {"a", "b", "c", "d", "e"})
        WriteFile(std::string("src/") + name + ".flac", std::string(4000, name[0]));
    Zip(root / "inner.zip",
        {{"a.flac", root / "src/a.flac"}, {"b.flac", root / "src/b.flac"}, {"c.flac", root / "src/c.flac"}});
    Zip(root / "outer.zip", {{"inner.zip", root / "inner.zip"},
                             {"d.flac", root / "src/d.flac"},
                             {"e.flac", root / "src/e.flac"}});
    // Room for the inner archive, not for the tracks beside it.
    const int64 budget = int64(fs::file_size(root / "inner.zip")) + 1000;
    Harbo()->workFolderBudget = budget;
    const std::vector<std::string> outer = Ask((root / "outer.zip").string());
    ASSERT_EQ(3u, outer.size());
    const std::vector<std::string> inner = Ask(outer[0]);
    ASSERT_EQ(3u, inner.size());
    // Held open, so that an archive extracted again could not take its inode number.
    const int held = open(outer[0].c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    struct stat first;
    ASSERT_EQ(0, fstat(held, &first));
    auto sameInner = [&] {
        struct stat now;
        return stat(outer[0].c_str(), &now) == 0 && now.st_ino == first.st_ino;
    };
    auto treeBytes = [&] {
        uintmax_t total = 0;
        for (const auto& file : fs::recursive_directory_iterator(Harbo()->workFolder))
            if (file.is_regular_file())
                total += file.file_size();
        return total;
    };
    // Played shuffled, the other tracks between the inner archive's: it is never extracted again,
    // and the tracks go as the budget says (the last two asked for may stay above it).
    for (const std::string& path : {inner[0], outer[1], outer[2], inner[2], outer[1], inner[1]}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(plugin->IsOur(path.c_str()));
        EXPECT_TRUE(fs::is_regular_file(path));
        EXPECT_TRUE(sameInner());
        EXPECT_LE(treeBytes(), uintmax_t(budget) + 2 * 4000);
    }
    EXPECT_EQ(std::string(4000, 'b'), ReadFile(inner[1]));
    // Its last entry out, it is an entry like any other: two more requests push it out.
    EXPECT_FALSE(plugin->IsOur(outer[2].c_str()));
    EXPECT_FALSE(plugin->IsOur(outer[1].c_str()));
    EXPECT_FALSE(fs::exists(outer[0]));
    EXPECT_LE(treeBytes(), uintmax_t(budget) + 2 * 4000);
    close(held);
    EXPECT_TRUE(handler->Messages(kMsgEntryFailed).empty());
    plugin->Cleanup();
    EXPECT_TRUE(Tree(Base()).empty());
}

// A budget too small for the pinned archives themselves: they yield, and come back for their entries.
TEST_F(NestedArchiveTest, AnInnerArchiveRemovedForTheBudgetComesBackForItsEntries) {
    WriteFile("src/a.flac", std::string(4000, 'a'));
    WriteFile("src/b.flac", std::string(4000, 'b'));
    WriteFile("src/c.flac", std::string(4000, 'c'));
    Zip(root / "inner.zip", {{"a.flac", root / "src/a.flac"}, {"b.flac", root / "src/b.flac"}});
    Zip(root / "outer.zip", {{"inner.zip", root / "inner.zip"}, {"c.flac", root / "src/c.flac"}});
    Harbo()->workFolderBudget = 1;
    const std::vector<std::string> outer = Ask((root / "outer.zip").string());
    ASSERT_EQ(2u, outer.size());
    const std::vector<std::string> inner = Ask(outer[0]);
    ASSERT_EQ(2u, inner.size());
    // The budget keeps the last two used: a.flac and c.flac push the inner archive out.
    EXPECT_FALSE(plugin->IsOur(inner[0].c_str()));
    EXPECT_FALSE(plugin->IsOur(outer[1].c_str()));
    EXPECT_FALSE(fs::exists(outer[0]));
    EXPECT_FALSE(plugin->IsOur(inner[1].c_str()));
    EXPECT_EQ(std::string(4000, 'b'), ReadFile(inner[1]));
    EXPECT_TRUE(handler->Messages(kMsgEntryFailed).empty());
    // Announced once, however often it is extracted.
    EXPECT_EQ(2u, handler->Messages(kMsgArchiveFound).size());
}

} // namespace
