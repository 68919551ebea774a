// The work folder's life: Cleanup removes this object's instance and nothing else, links inside are
// removed as links, two objects keep apart, a dead process's instance is reaped, a planted base is
// named and worked around, and the budget keeps the folder small.

#include <tests/plugin/addon_fixture.h>
#include <tests/support/ScopedEnv.h>
#include <tests/support/bounded_call.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <linux/magic.h>
#include <memory>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;

class WorkFolderTest : public AddonTest {
protected:
    fs::path WorkFolder() { return fs::path(Harbo()->workFolder); }
    fs::path Instance() { return WorkFolder().parent_path().parent_path(); }

    /// Lists a new archive and extracts every entry; returns the extracted paths.
    std::vector<std::string> Extract(const std::string& name, const std::vector<std::string>& lines) {
        return ExtractAll(WriteArchive(name, lines), lines.size());
    }
    /// Extracts `entries` entries, puts thousands of files more into the work folder so that its removal
    /// takes a while, and kills the detached process that Cleanup leaves the removal to in mid-work: the
    /// trash folder left in `base`, whose lock nobody holds now, is reaped by the next start.
    void KillTheRemoverAndReap(const fs::path& base, size_t entries) {
        std::vector<std::string> lines;
        for (size_t i = 0; i < entries; ++i)
            lines.push_back("k" + std::to_string(i) + ".mp3\tx");
        Extract("killed.kar", lines);
        const fs::path bulk = WorkFolder() / "bulk";
        fs::create_directories(bulk);
        for (int i = 0; i < 20000; ++i)
            std::ofstream(bulk / std::to_string(i)) << "b";
        // This process adopts the remover when the child that started it ends, so that it can kill it.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        plugin->Cleanup();
        const pid_t remover = OnlyChild();
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        ASSERT_GT(remover, 0);
        ASSERT_EQ(kill(remover, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(remover, &status, 0), remover);
        ASSERT_TRUE(WIFSIGNALED(status));
        auto trashes = [&] {
            size_t count = 0;
            for (const auto& entry : fs::directory_iterator(base))
                count += entry.path().filename().string().rfind(".trash-", 0) == 0;
            return count;
        };
        ASSERT_EQ(trashes(), 1u) << "the remover was done before it was killed";
        InputPlugin* next = addon_new_plugin()(&record);
        EXPECT_EQ(trashes(), 0u);
        delete next;
    }
    /// The one process whose parent this process is; -1 when there is none or more than one.
    static pid_t OnlyChild() {
        pid_t found = -1;
        int count = 0;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::ifstream stat(entry.path() / "stat");
            const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            // "pid (name) state ppid ...": the name may hold anything, so the fields after it are read.
            const size_t close = line.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream fields(line.substr(close + 1));
            std::string state;
            pid_t parent = 0;
            if (fields >> state >> parent && parent == getpid()) {
                found = pid_t(std::stol(name));
                ++count;
            }
        }
        return count == 1 ? found : -1;
    }
    std::vector<std::string> ExtractAll(const std::string& archive, size_t entries) {
        const std::vector<std::string> paths = ListArchive(archive, entries);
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
    // The instance goes with its work folder; the base stays for others. The translators are told to
    // close what they kept open for these archives.
    EXPECT_TRUE(Tree(Base()).empty());
    EXPECT_EQ(translator->ReleaseCalls(), 1);
    EXPECT_TRUE(fs::is_directory(Base()));
    // Cleanup twice does nothing and reports nothing.
    plugin->Cleanup();
    EXPECT_TRUE(Tree(Base()).empty());
    // The next extraction makes the folders again, at the same paths.
    ExtractAll((root / "one.kar").string(), 2);
    EXPECT_EQ(ReadFile(first[0]), "A");
    DestroyPlugin();
    EXPECT_TRUE(handler->Messages(kMsgEntryFailed).empty());
}

TEST_F(WorkFolderTest, CleanupNeverRemovesThroughALink) {
    WriteFile("outside/keep.txt", "keep");
    WriteFile("outside/sub/keep.txt", "keep");
    const std::vector<std::string> before = Tree(outside);
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& work)> link;
    };
    const Case cases[] = {
        {"a link to a folder inside the work folder", [](const fs::path& work) { return work / "link"; }},
        {"a link deep inside",
         [](const fs::path& work) {
             fs::path deepest = work;
             for (auto it = fs::recursive_directory_iterator(work); it != fs::recursive_directory_iterator();
                  ++it)
                 if (it->is_directory())
                     deepest = it->path();
             return deepest / "link";
         }},
        {"the work folder itself is a link",
         [](const fs::path& work) {
             fs::remove_all(work);
             return work.parent_path(); // without the final "/"
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Extract(std::string("a") + std::to_string(&c - cases) + ".kar", {"a.mp3\tA"});
        const fs::path link = c.link(WorkFolder());
        fs::create_directory_symlink(outside, link);
        plugin->Cleanup();
        EXPECT_TRUE(Tree(Base()).empty());
        EXPECT_EQ(Tree(outside), before);
    }
}

TEST_F(WorkFolderTest, TwoObjectsKeepApartAndCleanUpOnlyTheirOwn) {
    const std::string archive = WriteArchive("a.kar", {"a.mp3\tA", "b.mp3\tB"});
    const std::vector<std::string> mine = ExtractAll(archive, 2);
    InputPlugin* other = addon_new_plugin()(&record);
    auto* otherHarbo = static_cast<THarboArchive*>(other);
    ASSERT_NE(otherHarbo->workFolder, Harbo()->workFolder);
    // The other object lists the same archive under its own work folder and extracts it there.
    DrainPending(otherHarbo);
    const std::string theirs = otherHarbo->workFolder + archive.substr(1) + "/1/b.mp3";
    EXPECT_FALSE(other->IsOur(theirs.c_str()));
    EXPECT_EQ(ReadFile(theirs), "B");
    // One's Cleanup leaves the other's files alone.
    other->Cleanup();
    EXPECT_FALSE(fs::exists(theirs));
    EXPECT_EQ(ReadFile(mine[0]), "A");
    EXPECT_EQ(ReadFile(mine[1]), "B");
    delete other;
    EXPECT_EQ(ReadFile(mine[1]), "B");
    plugin->Cleanup();
    EXPECT_TRUE(Tree(Base()).empty());
}

TEST_F(WorkFolderTest, AKilledProcessesInstanceIsReapedAtTheNextStart) {
    const std::string archive = WriteArchive("a.kar", {"a.mp3\tA"});
    Extract("mine.kar", {"m.mp3\tM"});
    const std::vector<std::string> mine = Tree(Instance());
    // A child process extracts into an instance of its own and dies without any clean-up.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PluginConstructorStruct childRecord{};
        InputPlugin* dying = addon_new_plugin()(&childRecord);
        const std::string path =
            static_cast<THarboArchive*>(dying)->workFolder + archive.substr(1) + "/0/a.mp3";
        dying->IsOur(path.c_str());
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    size_t instances = 0;
    for (const auto& entry : fs::directory_iterator(Base()))
        instances += entry.is_directory();
    ASSERT_EQ(instances, 2u);
    // A new object reaps the dead instance; the live one, whose lock is held, stays as it was.
    InputPlugin* next = addon_new_plugin()(&record);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(Base()))
        left.push_back(entry.path().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {
        Instance().string(),
        fs::path(static_cast<THarboArchive*>(next)->workFolder).parent_path().parent_path().string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_EQ(Tree(Instance()), mine);
    delete next;
}

TEST_F(WorkFolderTest, APlantedBaseIsNamedAndAPrivateFolderBesideItServes) {
    WriteFile("outside/keep.txt", "keep");
    const std::vector<std::string> before = Tree(outside);
    struct Case {
        const char* name;
        std::function<void(const fs::path& base)> plant;
        const char* problem;
    };
    const Case cases[] = {
        {"a link", [&](const fs::path& base) { fs::create_directory_symlink(outside, base); }, "is a link"},
        {"a plain file", [&](const fs::path& base) { std::ofstream(base) << "x"; }, "is not a folder"},
        {"a loose mode",
         [&](const fs::path& base) {
             fs::create_directory(base);
             chmod(base.c_str(), 0755);
         },
         "has mode 0755, open to group or others"},
        {"another owner",
         [&](const fs::path& base) {
             fs::create_directory(base);
             chmod(base.c_str(), 0700);
             ASSERT_EQ(chown(base.c_str(), getuid() + 1, getgid()), 0);
         },
         "is owned by user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "another owner" && geteuid() != 0) {
            std::cout << "skipped: planting another owner's base needs root\n";
            continue;
        }
        DestroyPlugin();
        fs::remove_all(Base());
        c.plant(Base());
        CreatePlugin();
        const fs::path fallbackBase = Instance().parent_path();
        EXPECT_EQ(fallbackBase.parent_path(), tmpFolder);
        EXPECT_EQ(fallbackBase.filename().string().rfind(Base().filename().string() + "-", 0), 0u);
        // The first question already tells the host what is wrong, naming the folder.
        const size_t failures = handler->Messages(kMsgEntryFailed).size();
        const std::vector<std::string> paths = Extract("a.kar", {"a.mp3\tA"});
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(ReadFile(paths[0]), "A");
        const std::vector<PostedMessage> failed = handler->Messages(kMsgEntryFailed);
        ASSERT_EQ(failed.size(), failures + 1);
        EXPECT_EQ(failed.back().fileName, Base().string());
        EXPECT_EQ(failed.back().reason.rfind(
                      std::string(kReasonWorkFolder) + ": " + Base().string() + ": " + c.problem, 0),
                  0u)
            << failed.back().reason;
        // Once is enough.
        EXPECT_FALSE(plugin->IsOur(paths[0].c_str()));
        EXPECT_EQ(handler->Messages(kMsgEntryFailed).size(), failures + 1);
        plugin->Cleanup();
        DestroyPlugin();
        EXPECT_FALSE(fs::exists(fallbackBase));
        EXPECT_EQ(Tree(outside), before);
        fs::remove(Base());
        CreatePlugin();
    }
}

TEST_F(WorkFolderTest, FallbacksThatDeadProcessesLeftAreReaped) {
    DestroyPlugin();
    fs::remove_all(Base());
    fs::create_directory_symlink(outside, Base());
    // A live object's fallback, and one of a process that died long ago with an extracted file.
    CreatePlugin();
    const fs::path live = Instance().parent_path();
    const fs::path dead = tmpFolder / (Base().filename().string() + "-dead00");
    fs::create_directories(dead / "instance-0123456789abcdef" / "ZEPAR");
    WriteFile(
        (dead / "instance-0123456789abcdef" / "ZEPAR" / "a.mp3").string().substr(root.string().size() + 1),
        "A");
    for (const fs::path& folder : {dead, dead / "instance-0123456789abcdef"})
        chmod(folder.c_str(), 0700);
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dead.c_str(), old, 0), 0);
    InputPlugin* next = addon_new_plugin()(&record);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::is_directory(Instance()));
    delete next;
    EXPECT_TRUE(fs::is_directory(live));
    DestroyPlugin();
    EXPECT_FALSE(fs::exists(live));
    fs::remove(Base());
    CreatePlugin();
}

TEST_F(WorkFolderTest, AnInstanceSwappedForALinkLaterIsLeftAlone) {
    const std::vector<std::string> paths = Extract("a.kar", {"a.mp3\tA", "b.mp3\tB"});
    WriteFile("outside/ZEPAR/keep.txt", "keep");
    const std::vector<std::string> before = Tree(outside);
    const fs::path instance = Instance();
    fs::rename(instance, root / "moved-instance");
    fs::create_directory_symlink(outside, instance);
    plugin->Cleanup();
    EXPECT_TRUE(fs::is_symlink(instance));
    // Extracting again cannot take the name back: it fails, and says why.
    const size_t failures = handler->Messages(kMsgEntryFailed).size();
    EXPECT_FALSE(plugin->IsOur(paths[0].c_str()));
    EXPECT_EQ(Tree(outside), before);
    DestroyPlugin();
    const std::vector<PostedMessage> failed = handler->Messages(kMsgEntryFailed);
    ASSERT_EQ(failed.size(), failures + 1);
    EXPECT_EQ(failed.back().fileName, paths[0]);
    EXPECT_EQ(failed.back().reason.rfind(kReasonWorkFolder, 0), 0u);
}

TEST_F(WorkFolderTest, TheBudgetKeepsTheLastTwoAndEvictedEntriesAreExtractedAgain) {
    Harbo()->workFolderBudget = 10;
    const std::vector<std::string> paths = ListArchive(
        WriteArchive("a.kar", {"a.mp3\t11111", "b.mp3\t22222", "c.mp3\t33333", "d.mp3\t44444"}), 4);
    for (const std::string& path : paths)
        ASSERT_TRUE(plugin->IsOur(path.c_str()));
    auto exists = [](const std::string& path) { return fs::exists(fs::symlink_status(path)); };
    EXPECT_FALSE(plugin->IsOur(paths[0].c_str()));
    EXPECT_FALSE(plugin->IsOur(paths[1].c_str()));
    EXPECT_FALSE(plugin->IsOur(paths[2].c_str()));
    // Over the budget: the oldest goes, the last two stay even together above it.
    EXPECT_FALSE(exists(paths[0]));
    EXPECT_TRUE(exists(paths[1]));
    EXPECT_TRUE(exists(paths[2]));
    // A request for b counts as a use, so c is now the oldest.
    EXPECT_FALSE(plugin->IsOur(paths[1].c_str()));
    EXPECT_FALSE(plugin->IsOur(paths[3].c_str()));
    EXPECT_FALSE(exists(paths[2]));
    EXPECT_EQ(ReadFile(paths[1]), "22222");
    EXPECT_EQ(ReadFile(paths[3]), "44444");
    // An evicted entry asked for again is extracted again, even while other paths wait for admission.
    ListArchive(WriteArchive("other.kar", {"x.mp3\tX"}), 1);
    ASSERT_EQ(Pending(), 1);
    EXPECT_FALSE(plugin->IsOur(paths[0].c_str()));
    EXPECT_EQ(ReadFile(paths[0]), "11111");
    EXPECT_EQ(Pending(), 1);
    EXPECT_EQ(translator->ExtractCalls(), 5);
    plugin->Cleanup();
    EXPECT_TRUE(Tree(Base()).empty());
}

TEST_F(WorkFolderTest, NonRegularFilesAreDeclinedWithoutBeingOpened) {
    const fs::path fifo = root / "pipe.zip";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socketPath = root / "socket.zip";
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    fs::create_symlink(fifo, root / "link-to-pipe.zip");
    for (const fs::path& path : {fifo, socketPath, root / "link-to-pipe.zip", fs::path("/dev/null")}) {
        SCOPED_TRACE(path);
        std::atomic<bool> answer{true};
        EXPECT_TRUE(
            returns_without_blocking(fifo, [&, target = plugin] { answer = target->IsOur(path.c_str()); }));
        EXPECT_FALSE(answer.load());
    }
    close(sock);
    EXPECT_EQ(translator->ListCalls(), 0);
    DestroyPlugin();
    EXPECT_TRUE(handler->Messages().empty());
}

namespace {

/// The lowest descriptor number free now: with the limit there, no descriptor can be opened.
int lowest_free_descriptor() {
    const int fd = dup(0);
    close(fd);
    return fd;
}

/// Sets the soft descriptor limit for its life.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t limit) {
        getrlimit(RLIMIT_NOFILE, &fOld);
        struct rlimit low = fOld;
        low.rlim_cur = limit;
        fSet = setrlimit(RLIMIT_NOFILE, &low) == 0;
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &fOld); }
    bool Set() const { return fSet; }

private:
    struct rlimit fOld;
    bool fSet = false;
};

} // namespace

TEST_F(WorkFolderTest, ATreeOfAnyDepthIsRemovedWithAFewDescriptors) {
    // 1,100 folders deep: one descriptor per level would need more than the usual limit of 1,024, and
    // here only a handful are free.
    std::string deep;
    for (int i = 0; i < 1100; ++i) {
        deep += "d/";
        fs::create_directory(root / deep);
    }
    const std::vector<std::string> paths = Extract(deep + "a.kar", {"a.mp3\tA", "b.mp3\tB"});
    ASSERT_EQ(ReadFile(paths[1]), "B");
    {
        DescriptorLimit limit(rlim_t(lowest_free_descriptor() + 6));
        ASSERT_TRUE(limit.Set());
        plugin->Cleanup();
    }
    EXPECT_TRUE(Tree(Base()).empty());
    handler->Flush();
    EXPECT_TRUE(handler->Messages(kMsgEntryFailed).empty());
}

TEST_F(WorkFolderTest, ARemovalThatFailsIsToldAndTheNextStartFinishesIt) {
    const std::vector<std::string> paths = Extract("a.kar", {"a.mp3\tA"});
    const fs::path instance = Instance();
    {
        DescriptorLimit limit{rlim_t(lowest_free_descriptor())};
        ASSERT_TRUE(limit.Set());
        plugin->Cleanup();
    }
    handler->Flush();
    const std::vector<PostedMessage> failed = handler->Messages(kMsgEntryFailed);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].fileName + "/", Harbo()->workFolder);
    EXPECT_EQ(failed[0].failure.cause, kCauseNotRemoved) << failed[0].reason;
    ASSERT_TRUE(fs::exists(paths[0]));
    // This process ends (the object goes without another Cleanup); the next one removes it all.
    DestroyPlugin();
    CreatePlugin();
    EXPECT_FALSE(fs::exists(instance));
    EXPECT_FALSE(fs::exists(paths[0]));
}

TEST_F(WorkFolderTest, ManyEntriesAreRemovedByADetachedProcessAndItsLeftoversReaped) {
    std::vector<std::string> lines;
    for (int i = 0; i < 150; ++i)
        lines.push_back("t" + std::to_string(i) + ".mp3\tentry " + std::to_string(i));
    const std::vector<std::string> paths = Extract("many.kar", lines);
    ASSERT_EQ(ReadFile(paths.back()), "entry 149");
    const std::string work = Harbo()->workFolder;
    plugin->Cleanup();
    // Gone from its place at once; the trash folder goes as soon as the remover is done.
    EXPECT_FALSE(fs::exists(fs::symlink_status(paths[0])));
    EXPECT_TRUE(WaitUntil([&] {
        std::error_code error;
        return fs::is_empty(Base(), error);
    }));
    // The object goes on at the same paths.
    EXPECT_FALSE(plugin->IsOur(paths[3].c_str()));
    EXPECT_EQ(ReadFile(paths[3]), "entry 3");
    EXPECT_EQ(Harbo()->workFolder, work);

    KillTheRemoverAndReap(Base(), 40);
    DestroyPlugin();
    EXPECT_TRUE(handler->Messages(kMsgEntryFailed).empty());
}

// The user's tmpfs as the base: a private folder on a tmpfs stands in for the runtime folder, and its
// budget is small, so that an ordinary entry goes beyond it.
class TmpfsWorkFolderTest : public WorkFolderTest {
protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        struct statfs fs;
        if (statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC)
            GTEST_SKIP() << "no tmpfs at /dev/shm";
        char name[] = "/dev/shm/kestrune-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        runtime = name;
        DestroyPlugin();
        runtimeEnv = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime.string());
        budgetEnv = std::make_unique<ScopedEnv>("KESTRUNE_TMPFS_BUDGET", "64K");
        CreatePlugin();
    }
    void TearDown() override {
        if (plugin != nullptr)
            DestroyPlugin();
        budgetEnv.reset();
        runtimeEnv.reset();
        if (!runtime.empty())
            fs::remove_all(runtime);
        WorkFolderTest::TearDown();
    }
    fs::path TmpfsBase() const { return runtime / "kestrune"; }

    fs::path runtime;
    std::unique_ptr<ScopedEnv> runtimeEnv;
    std::unique_ptr<ScopedEnv> budgetEnv;
};

TEST_F(TmpfsWorkFolderTest, AnEntryBeyondTheTmpfsBudgetGoesToTheDiskBase) {
    ASSERT_EQ(Harbo()->workFolder.rfind(TmpfsBase().string() + "/", 0), 0u) << Harbo()->workFolder;
    const std::string big(200000, 'b');
    const std::vector<std::string> paths =
        Extract("album.kar", {"small.mp3\tsmall", "big.mp3\t" + big, "zeros.mp3\t!zeros 300000"});
    // The small one is a file on the tmpfs; the others, too big for it, are links to files on the
    // disk base, read through as the files themselves.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(paths[0])));
    EXPECT_EQ(ReadFile(paths[0]), "small");
    for (size_t i : {size_t(1), size_t(2)}) {
        SCOPED_TRACE(paths[i]);
        ASSERT_TRUE(fs::is_symlink(paths[i]));
        const fs::path target = fs::read_symlink(paths[i]);
        EXPECT_EQ(target.string().rfind(Base().string() + "/", 0), 0u) << target;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    }
    EXPECT_TRUE(ReadFile(paths[1]) == big);
    EXPECT_EQ(fs::file_size(paths[2]), 300000u);
    EXPECT_TRUE(handler->Messages(kMsgEntryFailed).empty());
    // Asked again, each is there, on either base.
    for (const std::string& path : paths)
        EXPECT_FALSE(plugin->IsOur(path.c_str()));
    EXPECT_EQ(translator->ExtractCalls(), 3 + 2);
    // Cleanup removes both instances.
    plugin->Cleanup();
    EXPECT_TRUE(Tree(TmpfsBase()).empty());
    EXPECT_TRUE(Tree(Base()).empty());
    // Over the tmpfs budget, older entries there go (on the disk base they stay within the whole
    // budget); the last two always stay.
    const std::vector<std::string> many =
        Extract("many.kar", {"a.mp3\t" + std::string(30000, 'a'), "b.mp3\t" + std::string(30000, 'b'),
                             "c.mp3\t" + std::string(30000, 'c'), "d.mp3\t" + big});
    EXPECT_FALSE(fs::exists(fs::symlink_status(many[0])));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(many[1])));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(many[2])));
    EXPECT_TRUE(fs::is_symlink(many[3]));
    EXPECT_FALSE(plugin->IsOur(many[0].c_str()));
    EXPECT_EQ(ReadFile(many[0]), std::string(30000, 'a'));
    DestroyPlugin();
}

TEST_F(TmpfsWorkFolderTest, AKilledRemoverLeavesATrashFolderThatTheNextStartReaps) {
    ASSERT_EQ(Harbo()->workFolder.rfind(TmpfsBase().string() + "/", 0), 0u) << Harbo()->workFolder;
    // Past the number of entries from which the removal from a tmpfs is left to a detached process.
    KillTheRemoverAndReap(TmpfsBase(), 300);
    DestroyPlugin();
    EXPECT_TRUE(Tree(TmpfsBase()).empty());
    EXPECT_TRUE(Tree(Base()).empty());
}

TEST_F(TmpfsWorkFolderTest, AKilledProcessIsReapedOnBothBases) {
    const std::string archive = WriteArchive("a.kar", {"small.mp3\tS", "big.mp3\t!zeros 200000"});
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PluginConstructorStruct childRecord{};
        InputPlugin* dying = addon_new_plugin()(&childRecord);
        const std::string work = static_cast<THarboArchive*>(dying)->workFolder + archive.substr(1);
        dying->IsOur((work + "/0/small.mp3").c_str());
        dying->IsOur((work + "/1/big.mp3").c_str());
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(Tree(TmpfsBase()).size() > 0 && Tree(Base()).size() > 0, true);
    // The next start reaps what the dead one left on each base; only the live instances stay.
    DestroyPlugin();
    CreatePlugin();
    auto instances = [](const fs::path& base) {
        size_t count = 0;
        for (const auto& entry : fs::directory_iterator(base))
            count += entry.is_directory();
        return count;
    };
    EXPECT_EQ(instances(TmpfsBase()), 1u);
    EXPECT_EQ(instances(Base()), 1u);
    EXPECT_EQ(Tree(TmpfsBase()), std::vector<std::string>({Instance().filename().string(),
                                                           (Instance().filename() / "lock").string()}));
    DestroyPlugin();
    EXPECT_TRUE(Tree(TmpfsBase()).empty());
    EXPECT_TRUE(Tree(Base()).empty());
}

// Without a private tmpfs, or with TMPDIR naming the place and no tmpfs budget asked for, the disk
// base serves alone, as ever.
TEST_F(TmpfsWorkFolderTest, TheDiskBaseServesWhereTheTmpfsMayNotBeUsed) {
    const fs::path open = runtime / "open";
    fs::create_directory(open);
    fs::permissions(open, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const fs::path onDisk = root / "runtime";
    fs::create_directory(onDisk);
    fs::permissions(onDisk, fs::perms::owner_all);
    struct Case {
        const char* what;
        const char* runtime;
        const char* budget;
    };
    const Case cases[] = {
        {"no runtime folder", nullptr, "64K"},
        {"a relative runtime folder", "run/user", "64K"},
        {"a runtime folder open to the group", open.c_str(), "64K"},
        {"a runtime folder on no tmpfs", onDisk.c_str(), "64K"},
        {"TMPDIR set and no tmpfs budget asked for", runtime.c_str(), nullptr},
        {"a budget of none", runtime.c_str(), "0"},
    };
    struct statfs tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.runtime == onDisk.c_str() && statfs(onDisk.c_str(), &tmp) == 0 && tmp.f_type == TMPFS_MAGIC)
            continue;
        DestroyPlugin();
        ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", c.runtime);
        ScopedEnv budget("KESTRUNE_TMPFS_BUDGET", c.budget);
        CreatePlugin();
        EXPECT_EQ(Harbo()->workFolder.rfind(Base().string() + "/", 0), 0u) << Harbo()->workFolder;
        const std::vector<std::string> paths =
            Extract(std::string("a") + std::to_string(&c - cases) + ".kar", {"big.mp3\t!zeros 200000"});
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(paths[0])));
        plugin->Cleanup();
        EXPECT_TRUE(Tree(Base()).empty());
    }
    EXPECT_FALSE(fs::exists(onDisk / "kestrune"));
    EXPECT_FALSE(fs::exists(open / "kestrune"));
}
