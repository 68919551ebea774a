// Cleanup: the work folder goes with everything in it, links inside it are removed as links, and
// nothing outside it is ever removed.

#include <tests/plugin/addon_fixture.h>

namespace fs = std::filesystem;

class WorkFolderTest : public AddonTest {
protected:
    fs::path WorkFolder() { return fs::path(Harbo()->workFolder); }
    fs::path Base() { return WorkFolder().parent_path().parent_path(); }

    /// Extracts every entry of a new archive; returns the extracted paths.
    std::vector<std::string> Extract(const std::string& name, const std::vector<std::string>& lines) {
        const std::vector<std::string> paths = ListArchive(WriteArchive(name, lines), lines.size());
        for (const std::string& path : paths)
            EXPECT_TRUE(plugin->IsOur(path.c_str()));
        for (const std::string& path : paths)
            EXPECT_FALSE(plugin->IsOur(path.c_str()));
        return paths;
    }
};

TEST_F(WorkFolderTest, CleanupRemovesEverythingExtractedFromEveryArchive) {
    const std::vector<std::string> first = Extract("one.kar", {"a.mp3\tA", "b/c.mp3\tC"});
    const std::vector<std::string> second = Extract("deep/er/two.kar", {"d.mp3\tD"});
    ASSERT_TRUE(fs::exists(first[1]));
    ASSERT_TRUE(fs::exists(second[0]));
    plugin->Cleanup();
    EXPECT_FALSE(fs::exists(fs::symlink_status(WorkFolder())));
    EXPECT_TRUE(fs::is_directory(Base()));
    // Cleanup twice, or with no work folder at all, does nothing and reports nothing.
    plugin->Cleanup();
    EXPECT_FALSE(fs::exists(fs::symlink_status(WorkFolder())));
    // The next extraction makes the folders again.
    ListArchive((root / "one.kar").string(), 2);
    ASSERT_TRUE(plugin->IsOur(first[0].c_str()));
    ASSERT_TRUE(plugin->IsOur(first[1].c_str()));
    EXPECT_FALSE(plugin->IsOur(first[0].c_str()));
    EXPECT_EQ(ReadFile(first[0]), "A");
}

TEST_F(WorkFolderTest, CleanupNeverRemovesThroughALink) {
    WriteFile("outside/keep.txt", "keep");
    WriteFile("outside/sub/keep.txt", "keep");
    const std::vector<std::string> before = Tree(outside);
    struct Case {
        const char* name;
        bool extractFirst;
        std::function<fs::path(const fs::path& work)> link;
    };
    const Case cases[] = {
        {"a link to a folder inside the work folder", true,
         [](const fs::path& work) { return work / "link"; }},
        {"a link deep inside", true,
         [](const fs::path& work) {
             fs::path deepest = work;
             for (auto it = fs::recursive_directory_iterator(work); it != fs::recursive_directory_iterator();
                  ++it)
                 if (it->is_directory())
                     deepest = it->path();
             return deepest / "link";
         }},
        {"the work folder itself is a link", false, [](const fs::path& work) { return work; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.extractFirst)
            Extract(std::string("a") + std::to_string(&c - cases) + ".kar", {"a.mp3\tA"});
        const fs::path link = c.link(WorkFolder().parent_path());
        fs::create_directory_symlink(outside, link);
        plugin->Cleanup();
        EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
        EXPECT_FALSE(fs::exists(fs::symlink_status(WorkFolder())));
        EXPECT_EQ(Tree(outside), before);
    }
}

TEST_F(WorkFolderTest, WithoutAPrivateBaseEveryPathIsDeclined) {
    const fs::path base = Base();
    DestroyPlugin();
    fs::remove_all(base);
    fs::create_directory_symlink(outside, base);
    CreatePlugin();
    EXPECT_TRUE(Harbo()->workFolder.empty());
    const std::string archive = WriteArchive("a.kar", {"a.mp3\tA"});
    EXPECT_FALSE(plugin->IsOur(archive.c_str()));
    EXPECT_FALSE(plugin->IsOur((base / "ZEPAR" / archive.substr(1) / "0/a.mp3").c_str()));
    plugin->Cleanup();
    DestroyPlugin();
    EXPECT_TRUE(handler->Messages().empty());
    EXPECT_TRUE(Tree(outside).empty());
}

TEST_F(WorkFolderTest, ABaseSwappedForALinkLaterIsLeftAlone) {
    const std::vector<std::string> paths = Extract("a.kar", {"a.mp3\tA", "b.mp3\tB"});
    WriteFile("outside/ZEPAR/keep.txt", "keep");
    const std::vector<std::string> before = Tree(outside);
    const fs::path base = Base();
    fs::rename(base, root / "moved-base");
    fs::create_directory_symlink(outside, base);
    plugin->Cleanup();
    ListArchive((root / "a.kar").string(), 2);
    EXPECT_TRUE(plugin->IsOur(paths[0].c_str()));
    EXPECT_TRUE(plugin->IsOur(paths[1].c_str()));
    EXPECT_FALSE(plugin->IsOur((fs::path(Harbo()->workFolder) / "other/0/x.mp3").c_str()));
    EXPECT_EQ(Tree(outside), before);
    EXPECT_EQ(translator->ExtractCalls(), 2);
}
