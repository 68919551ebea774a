// The image's surface: what it exports, what NewPlugin builds, and the fixed answers of every playback
// operation.

#include <tests/plugin/addon_fixture.h>

#include <interface/AlertBackendScope.h>
#include <interface/ScriptedAlertBackend.h>

#include <cstring>
#include <dlfcn.h>
#include <regex>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// Examines the add-on image from outside. Two plain tests look at its dynamic symbols, one through
// nm in a child process and one through dlsym; two fixture tests work on the plugin object that
// AddonTest has ready, together with its record and message handler. The last test destroys the
// plugin itself, since what an instance leaves on disk can be judged only after that. The
// declaration below is what hands this process's environment to the spawned nm.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The symbol is a pointer variable, so dlsym gives the address of the pointer and one more
// dereference reaches the text. A missing symbol yields null, which EXPECT_STREQ reports as a
// mismatch.
const char* IdentityText(const char* symbol) {
    auto* text = static_cast<const char* const*>(dlsym(addon_image(), symbol));
    return text == nullptr ? nullptr : *text;
}

} // namespace

TEST(AddonImage, ExportsExactlyTheEntryPointAndTheIdentityTexts) {
    // nm reads the dynamic symbol table as the loader sees it; it runs from an argument vector.
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    const char* argv[] = {"nm", "-D", "--defined-only", "--", KESTRUNE_ADDON_IMAGE, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "nm", &actions, nullptr, const_cast<char* const*>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its own write end: while it is open, read never reports end of file
    // and the loop below would hang.
    close(output[1]);
    std::string listing;
    char buffer[4096];
    ssize_t got;
    // The pipe is drained before waitpid, because nm would block on a full pipe and never exit.
    while ((got = read(output[0], buffer, sizeof(buffer))) > 0)
        listing.append(buffer, size_t(got));
    close(output[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << listing;

    std::set<std::string> symbols;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address, kind, name;
        // A line such as "0000000000004010 D gBuild" gives gBuild; a line with fewer than three
        // fields is skipped.
        if (fields >> address >> kind >> name)
            symbols.insert(name);
    }
    const std::set<std::string> expected = {"NewPlugin", "gAppName",      "gAppVer", "gCrightPrfx",
                                            "gAuthor",   "gAppSignature", "gBuild"};
    EXPECT_EQ(symbols, expected);
}

TEST(AddonImage, IdentityTexts) {
    ASSERT_NE(addon_image(), nullptr) << dlerror();
    EXPECT_STREQ(IdentityText("gAppName"), "Kestrune");
    EXPECT_STREQ(IdentityText("gAppVer"), "Ver 1.11");
    EXPECT_STREQ(IdentityText("gAuthor"), "VORNAK");
    EXPECT_STREQ(IdentityText("gAppSignature"), "application/x-vnd.VORNAK-HarboArchivePlugin");
    const std::string prefix = IdentityText("gCrightPrfx");
    EXPECT_TRUE(std::regex_match(prefix, std::regex("Copyright .*[0-9]{4} "))) << prefix;
    const std::string build = IdentityText("gBuild");
    std::smatch date;
    // The pattern checks only the shape: "2024/13/01" would match and then fail the month bound.
    // The match refers into build, so that string must outlive it.
    ASSERT_TRUE(std::regex_match(build, date, std::regex("([0-9]{4})/([0-9]{2})/([0-9]{2})"))) << build;
    EXPECT_GE(std::stoi(date[2]), 1);
    EXPECT_LE(std::stoi(date[2]), 12);
    EXPECT_GE(std::stoi(date[3]), 1);
    EXPECT_LE(std::stoi(date[3]), 31);
}

TEST_F(AddonTest, NewPluginMarksTheRecordAndBuildsThePlugin) {
    EXPECT_EQ(record.version, 3);
    EXPECT_STREQ(plugin->pluginName, "Kestrune");
    EXPECT_STREQ(plugin->pluginInfo, "Kestrune  by VORNAK");
    EXPECT_FALSE(plugin->hostFlag);
    EXPECT_EQ(Pending(), 0);
    EXPECT_EQ(Harbo()->roster, BTranslatorRoster::Default());

    // The work folder lies in this object's own instance folder under the private per-user base;
    // construction makes the instance (holding its lock) but nothing of the work folder.
    const std::string work = Harbo()->workFolder;
    // The work folder ends in a slash, so the first parent_path only strips that and the second
    // removes ZEPAR.
    const fs::path instance = fs::path(work).parent_path().parent_path();
    EXPECT_EQ(instance.parent_path(), Base());
    EXPECT_EQ(work, instance.string() + "/ZEPAR/");
    EXPECT_EQ(Tree(instance), std::vector<std::string>{"lock"});
}

TEST_F(AddonTest, PlaybackOperationsHaveFixedAnswers) {
    const std::string archive = WriteArchive("a.kar", {"x.mp3\tX"});
    const std::string entry = Harbo()->workFolder + archive.substr(1) + "/0/x.mp3";
    ScriptedAlertBackend alerts;
    AlertBackendScope scope(&alerts);

    PlayerInfoStruct info;
    // With a known byte pattern in the struct, the memcmp below shows a write to a field even if
    // it stores zero.
    memset(&info, 0x5a, sizeof(info));
    const PlayerInfoStruct untouched = info;
    char sentinel = 'q';
    char* buffer = &sentinel;
    for (const std::string& path : {archive, entry, std::string("/no/such/file")}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(plugin->GetSongInfo(path.c_str(), &info));
        EXPECT_FALSE(plugin->InitPlaying(path.c_str(), &info));
        EXPECT_EQ(memcmp(&info, &untouched, sizeof(info)), 0);
        EXPECT_FALSE(plugin->Edit(path.c_str(), true));
    }
    // The answer is zero bytes, and the caller's buffer pointer must stay as it was.
    EXPECT_EQ(plugin->GetAudio(&buffer, 4096), 0);
    EXPECT_EQ(buffer, &sentinel);
    EXPECT_FALSE(plugin->Prefs(true));
    EXPECT_FALSE(plugin->GetMimeType(nullptr, 0));
    EXPECT_TRUE(plugin->CanCrossFade(nullptr, nullptr));
    EXPECT_EQ(plugin->GetUserData(), nullptr);
    // These calls return nothing to check here; the alert count, the disk and the host's messages
    // are examined after them.
    plugin->Init();
    plugin->AbortPlaying();
    plugin->Pause(true);
    plugin->NewSpeed(100);
    plugin->NewVolume(50);
    plugin->NewPanning(0);
    plugin->JumpTo(10);
    plugin->CleanupPlaying();
    EXPECT_TRUE(plugin->About(true));
    EXPECT_EQ(alerts.CountAlerts(), 0u);
    // None of them touched the disk or the host, and an instance that extracted nothing leaves nothing.
    EXPECT_FALSE(fs::exists(Harbo()->workFolder));
    DestroyPlugin();
    EXPECT_TRUE(Tree(Base()).empty());
    EXPECT_TRUE(handler->Messages().empty());
}
