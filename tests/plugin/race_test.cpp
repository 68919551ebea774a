// Another user who can rename entries in the temporary folder swaps the folders of the work tree for
// links to a victim's folder, over and over, while extractions, evictions, Cleanup and new add-on
// objects run. Nothing may be written into the victim's folder, and nothing removed from it.

#include <tests/plugin/addon_fixture.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

namespace fs = std::filesystem;

namespace {

/// Every file below `folder` with its bytes, and every folder and link by name.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> found;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), folder).string();
        if (it->is_symlink())
            found[name] = "link to " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            found[name] = std::string(
                std::istreambuf_iterator<char>(std::ifstream(it->path(), std::ios::binary).rdbuf()), {});
        else
            found[name] = "folder";
    }
    return found;
}

} // namespace

class RaceTest : public AddonTest {};

TEST_F(RaceTest, FoldersSwappedForLinksAtAnyMomentChangeNothingOutside) {
    const fs::path victim = root / "victim";
    WriteFile("victim/keep.txt", "the victim's own");
    WriteFile("victim/ZEPAR/keep.txt", "keep");
    WriteFile("victim/0/a.mp3", "keep");
    const std::map<std::string, std::string> before = Snapshot(victim);

    std::vector<std::string> lines;
    for (int i = 0; i < 6; ++i)
        lines.push_back("t" + std::to_string(i) + ".mp3\t!zeros " + std::to_string(100000 + i));
    const std::string archive = WriteArchive("music/a.kar", lines);
    const std::vector<std::string> paths = ListArchive(archive, lines.size());
    ASSERT_EQ(paths.size(), lines.size());
    for (const std::string& path : paths)
        ASSERT_TRUE(plugin->IsOur(path.c_str()));
    // The first extraction makes the folders that are swapped below.
    ASSERT_FALSE(plugin->IsOur(paths[0].c_str()));

    const fs::path work(Harbo()->workFolder);
    const fs::path instance = work.parent_path().parent_path();
    const fs::path archiveFolder = work / archive.substr(1);
    const std::vector<fs::path> targets = {
        Base(),        instance,           work.parent_path(), archiveFolder.parent_path(),
        archiveFolder, archiveFolder / "0"};
    std::vector<fs::path> links;
    for (size_t i = 0; i < targets.size(); ++i) {
        links.push_back(root / ("link-" + std::to_string(i)));
        fs::create_directory_symlink(victim, links.back());
    }

    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        // Each swap is undone before the next, so every path names the real tree or one link.
        while (!stop.load()) {
            for (size_t i = 0; i < targets.size(); ++i) {
                if (renameat2(AT_FDCWD, targets[i].c_str(), AT_FDCWD, links[i].c_str(), RENAME_EXCHANGE) != 0)
                    continue;
                swaps.fetch_add(1);
                std::this_thread::yield();
                renameat2(AT_FDCWD, targets[i].c_str(), AT_FDCWD, links[i].c_str(), RENAME_EXCHANGE);
            }
        }
    });

    long extracted = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int round = 0; round < 100000 && std::chrono::steady_clock::now() < deadline; ++round) {
        Harbo()->workFolderBudget = round % 3 == 0 ? 0 : int64(1) << 30;
        for (const std::string& path : paths) {
            plugin->IsOur(path.c_str());
            extracted += fs::exists(fs::symlink_status(path));
        }
        if (round % 4 == 3)
            plugin->Cleanup();
        if (round % 16 == 15) {
            // A new object opens the base, reaps and makes its instance while the swaps go on.
            InputPlugin* other = addon_new_plugin()(&record);
            DrainPending(static_cast<THarboArchive*>(other));
            const std::string theirs =
                static_cast<THarboArchive*>(other)->workFolder + archive.substr(1) + "/1/t1.mp3";
            other->IsOur(theirs.c_str());
            other->Cleanup();
            delete other;
        }
    }
    stop = true;
    swapper.join();
    plugin->Cleanup();
    DestroyPlugin();

    EXPECT_GT(swaps.load(), 0);
    EXPECT_GT(extracted, 0);
    EXPECT_EQ(Snapshot(victim), before);
}
