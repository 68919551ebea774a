// On-demand extraction: admission, extraction to the very path, declines, failures that leave no file
// and tell why, space bounds, stop requests, and paths that would lead out of the work folder.

#include <tests/plugin/addon_fixture.h>
#include <tests/support/growing_file.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <linux/limits.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

class ExtractionTest : public AddonTest {
protected:
    /// The virtual entry path of `index`/`name` in the archive at `archive`.
    std::string EntryPath(const std::string& archive, const std::string& indexFolder,
                          const std::string& name) {
        return Harbo()->workFolder + archive.substr(1) + "/" + indexFolder + "/" + name;
    }
    fs::path WorkFolder() { return fs::path(Harbo()->workFolder); }
    static int LowestFreeDescriptor() {
        const int fd = dup(0);
        close(fd);
        return fd;
    }
};

TEST_F(ExtractionTest, AdmissionThenExtractionThenDecline) {
    const std::string archive =
        WriteArchive("music/album.kar", {"a.mp3\tfirst", "cd/a.mp3\tsecond", "b.ogg\tthird"});
    const std::vector<std::string> paths = ListArchive(archive, 3);
    ASSERT_EQ(paths.size(), 3u);
    ASSERT_EQ(Pending(), 3);

    // Each posted path is admitted once; nothing is extracted or created meanwhile.
    for (const std::string& path : paths)
        EXPECT_TRUE(plugin->IsOur(path.c_str())) << path;
    EXPECT_EQ(Pending(), 0);
    EXPECT_FALSE(fs::exists(WorkFolder()));

    // With nothing pending the entry is extracted to exactly that path, and declined. While the
    // translator writes, nothing of it has a name: the bytes go to a file without a name (or a
    // temporary where the file system makes none), and the index is made once the file is whole.
    bool leftWhileWriting = true;
    translator->SetExtractHook([&] { leftWhileWriting = LeftOf(paths[1]); });
    EXPECT_FALSE(plugin->IsOur(paths[1].c_str()));
    translator->SetExtractHook(nullptr);
    EXPECT_FALSE(leftWhileWriting);
    EXPECT_EQ(ReadFile(paths[1]), "second");
    EXPECT_EQ(translator->ExtractCalls(), 1);
    // Asked again, the real file is declined at once.
    EXPECT_FALSE(plugin->IsOur(paths[1].c_str()));
    EXPECT_EQ(translator->ExtractCalls(), 1);
    EXPECT_FALSE(plugin->IsOur(paths[0].c_str()));
    EXPECT_EQ(ReadFile(paths[0]), "first");
    // No temporary is left, and the two entries of one file name lie in different folders.
    const fs::path archiveFolder = WorkFolder() / archive.substr(1);
    for (const std::string& name : Tree(archiveFolder))
        EXPECT_FALSE(fs::path(name).filename().string().starts_with(".ZEPAR-part-")) << name;
    EXPECT_NE(fs::canonical(archiveFolder / "0"), fs::canonical(archiveFolder / "1"));
}

TEST_F(ExtractionTest, ExistingFileIsDeclinedWithoutTakingACount) {
    const std::string archive = WriteArchive("a.kar", {"a.mp3\tA", "b.mp3\tB"});
    const std::vector<std::string> paths = ListArchive(archive, 2);
    ASSERT_TRUE(plugin->IsOur(paths[0].c_str()));
    ASSERT_TRUE(plugin->IsOur(paths[1].c_str()));
    ASSERT_FALSE(plugin->IsOur(paths[0].c_str())); // extracts entry 0
    ListArchive(archive, 2);
    ASSERT_EQ(Pending(), 2);
    EXPECT_FALSE(plugin->IsOur(paths[0].c_str()));
    EXPECT_EQ(Pending(), 2);
    EXPECT_EQ(translator->ExtractCalls(), 1);
}

TEST_F(ExtractionTest, AnEntryRemovedBehindTheAddOnsBackIsExtractedAgain) {
    // Whether an entry is there is answered from what the add-on wrote, and what it wrote is looked
    // at on disk: a file that went meanwhile is no real file for the host.
    const std::string archive = WriteArchive("a.kar", {"a.mp3\tA"});
    const std::vector<std::string> paths = ListArchive(archive, 1);
    ASSERT_TRUE(plugin->IsOur(paths[0].c_str()));
    ASSERT_FALSE(plugin->IsOur(paths[0].c_str()));
    ASSERT_TRUE(fs::remove(paths[0]));
    EXPECT_FALSE(plugin->IsOur(paths[0].c_str()));
    EXPECT_EQ(ReadFile(paths[0]), "A");
    EXPECT_EQ(translator->ExtractCalls(), 2);
}

TEST_F(ExtractionTest, ThePendingCountIsSharedByAllPostedPaths) {
    // The count is not tied to a path: a second question about an admitted path takes the count of
    // another posted path, which is then extracted at its own admission call.
    const std::string archive = WriteArchive("a.kar", {"a.mp3\tA", "b.mp3\tB"});
    const std::vector<std::string> paths = ListArchive(archive, 2);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_TRUE(plugin->IsOur(paths[0].c_str()));
    EXPECT_TRUE(plugin->IsOur(paths[0].c_str()));
    EXPECT_EQ(Pending(), 0);
    EXPECT_EQ(translator->ExtractCalls(), 0);
    EXPECT_FALSE(plugin->IsOur(paths[1].c_str()));
    EXPECT_EQ(ReadFile(paths[1]), "B");
    EXPECT_FALSE(plugin->IsOur(paths[0].c_str()));
    EXPECT_EQ(ReadFile(paths[0]), "A");
}

TEST_F(ExtractionTest, ArchivePathOfAnyLength) {
    const std::string archive = WriteArchive(std::string(120, 'd') + "/" + std::string(120, 'e') + "/" +
                                                 std::string(120, 'f') + ".kar",
                                             {"a.mp3\tA"});
    ASSERT_GT(archive.size(), 360u);
    const std::vector<std::string> paths = ListArchive(archive, 1);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], EntryPath(archive, "0", "a.mp3"));
    EXPECT_TRUE(plugin->IsOur(paths[0].c_str()));
    EXPECT_FALSE(plugin->IsOur(paths[0].c_str()));
    EXPECT_EQ(ReadFile(paths[0]), "A");
}

TEST_F(ExtractionTest, IndexFolderIsReadAsADecimalNumber) {
    std::vector<std::string> lines;
    for (int i = 0; i < 13; ++i)
        lines.push_back("t.mp3\tentry " + std::to_string(i));
    const std::string archive = WriteArchive("a.kar", lines);
    // A null content: the number lies past the 32-bit range, names no entry and extracts nothing (it
    // must not wrap round to 7 or to 1).
    const std::pair<const char*, const char*> cases[] = {
        {"12x", "entry 12"}, {"abc", "entry 0"},      {"7", "entry 7"},
        {" 3", "entry 3"},   {"4294967303", nullptr}, {"-4294967295", nullptr},
    };
    for (const auto& [folder, content] : cases) {
        SCOPED_TRACE(folder);
        const std::string path = EntryPath(archive, folder, "t.mp3");
        EXPECT_FALSE(plugin->IsOur(path.c_str()));
        if (content != nullptr)
            EXPECT_EQ(ReadFile(path), content);
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    }
}

TEST_F(ExtractionTest, FailedExtractionLeavesNoFileAndNoTemporary) {
    const std::string archive = WriteArchive("a.kar", {"bad.mp3\t!fail", "worse.mp3\t!throw"});
    struct Case {
        const char* index;
        const char* name;
    };
    const Case cases[] = {{"0", "bad.mp3"}, {"1", "worse.mp3"}, {"5", "beyond.mp3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = EntryPath(archive, c.index, c.name);
        EXPECT_FALSE(plugin->IsOur(path.c_str()));
        EXPECT_FALSE(LeftOf(path));
    }
    EXPECT_EQ(translator->ExtractCalls(), 3);
}

TEST_F(ExtractionTest, PathsThatCannotBeExtractedCreateNothing) {
    const std::string archive = WriteArchive("a.kar", {"a.mp3\tA"});
    const std::string rel = archive.substr(1);
    const std::string work = Harbo()->workFolder;
    const std::string cases[] = {
        work + "lonely.mp3",                                        // no index folder
        work + "0/lonely.mp3",                                      // no archive path
        work + rel + "/../../../../outside/0/a.mp3",                // ".." leads out of the work folder
        work + rel + "/0/..",                                       // an entry listed as ".."
        work + rel + "/./0/a.mp3",                                  // "."
        work + "../ZEPAR/" + rel + "/0/a.mp3",                      // ".." right after the work folder
        work + (root / "gone.kar").string().substr(1) + "/0/a.mp3", // archive missing
        work + rel + "/0/",                                         // a folder entry
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(plugin->IsOur(path.c_str()));
    }
    EXPECT_FALSE(fs::exists(WorkFolder()));
    EXPECT_TRUE(Tree(outside).empty());
    EXPECT_EQ(translator->ExtractCalls(), 0);
    // None of them is an extraction that failed: the host hears nothing.
    handler->Flush();
    EXPECT_TRUE(handler->Messages(kMsgEntryFailed).empty());
}

TEST_F(ExtractionTest, PlantedLinksMakeNothingBeWrittenOutside) {
    const std::string archive = WriteArchive("a.kar", {"a.mp3\tA"});
    const fs::path work = WorkFolder();
    const fs::path base = work.parent_path().parent_path();
    const fs::path firstPart = *fs::path(archive).relative_path().begin();
    const fs::path indexFolder = work / archive.substr(1) / "0";
    struct Case {
        const char* name;
        fs::path link; // made a link to `outside`
    };
    const Case cases[] = {
        {"the work folder itself", base / "ZEPAR"},
        {"a folder inside it", work / firstPart},
        {"the index folder", indexFolder},
        {"the entry's own name", indexFolder / "a.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(base / "ZEPAR");
        fs::create_directories(c.link.parent_path());
        fs::create_directory_symlink(outside, c.link);
        EXPECT_FALSE(plugin->IsOur((indexFolder / "a.mp3").c_str()));
        EXPECT_TRUE(Tree(outside).empty());
    }
}

TEST_F(ExtractionTest, EntryNamedDotDotIsPostedButNeitherCountedNorAdmitted) {
    const std::string archive = WriteArchive("a.kar", {"ok.mp3\tA", "sub/..\tB"});
    const std::vector<std::string> paths = ListArchive(archive, 2);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[1], EntryPath(archive, "1", ".."));
    EXPECT_EQ(Pending(), 1);
    // Declined even while a count is pending, and the count is left for the path it belongs to.
    EXPECT_FALSE(plugin->IsOur(paths[1].c_str()));
    EXPECT_EQ(Pending(), 1);
    EXPECT_TRUE(plugin->IsOur(paths[0].c_str()));
    EXPECT_FALSE(plugin->IsOur(paths[1].c_str()));
    EXPECT_FALSE(plugin->IsOur(paths[0].c_str()));
    EXPECT_EQ(ReadFile(paths[0]), "A");
    EXPECT_EQ(translator->ExtractCalls(), 1);
}

TEST_F(ExtractionTest, FailuresTellTheHostWhy) {
    const std::string longName = std::string(300, 'n') + ".mp3";
    struct Case {
        const char* name;
        std::vector<std::string> script;
        std::string entry;
        std::string reason; // the start of the reason
        TArchiveCause cause;
    };
    const Case cases[] = {
        {"translator fails without a word", {"bad.mp3\t!fail"}, "bad.mp3", kReasonDamaged, kCauseDamaged},
        {"translator says why",
         {"#error encrypted, a password is needed: AES", "#cause 2", "e.mp3\tE"},
         "e.mp3",
         "encrypted, a password is needed: AES",
         kCauseEncrypted},
        {"an older translator says why without a cause",
         {"#error encrypted, a password is needed: AES", "e.mp3\tE"},
         "e.mp3",
         "encrypted, a password is needed: AES",
         kCauseUnknown},
        {"name too long for the file system",
         {longName + "\tL"},
         longName,
         kReasonNameTooLong,
         kCauseNameTooLong},
        // A petabyte announced: refused before a byte is written.
        {"known size beyond the free space",
         {"#size 1125899906842624", "big.mp3\tB"},
         "big.mp3",
         std::string(kReasonNoSpace) + ": needs 1.0 PiB, ",
         kCauseNoSpace},
        // No disk holds that much: the archive is wrong, the disk is not too small.
        {"a size no file can have",
         {"#size 9223372036854775000", "big.mp3\tB"},
         "big.mp3",
         std::string(kReasonImpossibleSize) + ": 8.0 EiB",
         kCauseImpossibleSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = WriteArchive(std::to_string(&c - cases) + ".kar", c.script);
        const std::string path = EntryPath(archive, "0", c.entry);
        const size_t before = handler->Messages(kMsgEntryFailed).size();
        EXPECT_FALSE(plugin->IsOur(path.c_str()));
        std::error_code error;
        EXPECT_FALSE(fs::exists(fs::symlink_status(path, error)));
        handler->Flush();
        const std::vector<PostedMessage> failed = handler->Messages(kMsgEntryFailed);
        ASSERT_EQ(failed.size(), before + 1);
        EXPECT_EQ(failed.back().fileName, path);
        EXPECT_EQ(failed.back().reason.rfind(c.reason, 0), 0u) << failed.back().reason;
        EXPECT_EQ(failed.back().failure.cause, c.cause);
    }
}

// An entry the chosen translator cannot decompress is asked of the next capable one, into an output
// emptied of what the first wrote; when no translator reads it, the first one's words are told.
TEST_F(ExtractionTest, AnEntryItsTranslatorCannotDecompressIsAskedOfTheNext) {
    static ScriptedTranslator* next = [] {
        auto* created = new ScriptedTranslator("next", "A less capable scripted translator", 0.5f);
        BTranslatorRoster::Default()->AddTranslator(created);
        return created;
    }();
    next->Reset();
    const std::string archive =
        WriteArchive("mixed.kar", {"plain.mp3\tplain", "lzma.mp3\t!refusedby scripted|by the next one",
                                   "none.mp3\t!refusedby scripted,next|", "also.mp3\t!refusedby next|first"});
    const std::vector<std::string> paths = ListArchive(archive, 4);
    for (const std::string& path : paths)
        ASSERT_TRUE(plugin->IsOur(path.c_str()));
    for (const std::string& path : paths)
        EXPECT_FALSE(plugin->IsOur(path.c_str()));
    EXPECT_EQ(ReadFile(paths[0]), "plain");
    EXPECT_EQ(ReadFile(paths[1]), "by the next one");
    // The first translator reads what the next one calls unsupported: nobody else is asked.
    EXPECT_EQ(ReadFile(paths[3]), "first");
    handler->Flush();
    const std::vector<PostedMessage> failed = handler->Messages(kMsgEntryFailed);
    ASSERT_EQ(failed.size(), 1u);
    std::error_code error;
    EXPECT_FALSE(fs::exists(fs::symlink_status(paths[2], error)));
    EXPECT_EQ(failed[0].fileName, paths[2]);
    EXPECT_EQ(failed[0].reason, std::string(kReasonUnsupported) + ": by scripted");
    EXPECT_EQ(next->ExtractCalls(), 2);
}

TEST_F(ExtractionTest, AnEntryThatOutgrowsTheSpaceIsStoppedAndTold) {
    // Eight MiB of zeros that announce themselves as 10 bytes.
    const std::string archive = WriteArchive("a.kar", {"#size 10", "big.mp3\t!zeros 8388608"});
    struct Case {
        const char* name;
        std::function<bool()> limit; // false: cannot be had here
        std::function<void()> lift;
    };
    struct rlimit oldLimit;
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    const Case cases[] = {
        // The output stops short of the limit, so the signal that a write past it raises (and that
        // would end this process) never comes.
        {"a file size limit",
         [&] {
             struct rlimit limit = oldLimit;
             limit.rlim_cur = 1 << 20;
             return setrlimit(RLIMIT_FSIZE, &limit) == 0;
         },
         [&] { setrlimit(RLIMIT_FSIZE, &oldLimit); }},
        {"a small file system",
         [&] {
             DestroyPlugin();
             fs::remove_all(Base());
             if (mount("tmpfs", tmpFolder.c_str(), "tmpfs", 0, "size=4m") != 0) {
                 CreatePlugin();
                 return false;
             }
             CreatePlugin();
             return true;
         },
         [&] {
             DestroyPlugin();
             umount2(tmpFolder.c_str(), MNT_DETACH);
             CreatePlugin();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.limit()) {
            std::cout << "skipped: " << c.name << " cannot be set up here\n";
            continue;
        }
        const std::string path = EntryPath(archive, "0", "big.mp3");
        const size_t before = handler->Messages(kMsgEntryFailed).size();
        EXPECT_FALSE(plugin->IsOur(path.c_str()));
        const bool left = LeftOf(path);
        handler->Flush();
        c.lift();
        EXPECT_FALSE(left);
        const std::vector<PostedMessage> failed = handler->Messages(kMsgEntryFailed);
        ASSERT_EQ(failed.size(), before + 1);
        EXPECT_EQ(failed.back().fileName, path);
        EXPECT_EQ(failed.back().reason.rfind(std::string(kReasonNoSpace) + ": needs more than ", 0), 0u)
            << failed.back().reason;
        EXPECT_NE(failed.back().reason.find(" free"), std::string::npos);
    }
}

TEST_F(ExtractionTest, StopRequestsEndALongExtractionAtOnce) {
    // Far more than can ever be written here; only a stop ends it early.
    const std::string archive = WriteArchive("a.kar", {"endless.mp3\t!zeros 1000000000000000"});
    struct Case {
        const char* name;
        std::function<void()> stop;
    };
    const Case cases[] = {
        {"the host's interrupt", [&] { plugin->AbortPlaying(); }},
        {"Cleanup", [&] { plugin->Cleanup(); }},
        {"the destructor", [&] { DestroyPlugin(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = EntryPath(archive, "0", "endless.mp3");
        const fs::path archiveFolder = fs::path(path).parent_path().parent_path();
        std::atomic<bool> done{false};
        std::thread extracting([&, target = plugin] {
            target->IsOur(path.c_str());
            done = true;
        });
        // Stopped only once it is well under way.
        EXPECT_TRUE(WaitUntil([&] { return largest_growing_file(archiveFolder.string()) > (1 << 20); }));
        const auto start = std::chrono::steady_clock::now();
        c.stop();
        EXPECT_TRUE(WaitUntil([&] { return done.load(); }));
        const auto took = std::chrono::steady_clock::now() - start;
        extracting.join();
        // The goal is 100 ms; the bound here only catches a stop that does not work.
        EXPECT_LT(took, std::chrono::seconds(2));
        std::cout << c.name << " stopped the extraction in "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
        EXPECT_FALSE(LeftOf(path));
        if (plugin == nullptr)
            CreatePlugin();
    }
    DestroyPlugin();
    EXPECT_TRUE(handler->Messages(kMsgEntryFailed).empty());
}

TEST_F(ExtractionTest, AnArchiveThatChangedSinceItsListingIsToldAndNeverReadInItsPlace) {
    struct Case {
        const char* name;
        std::function<void(const std::string& archive)> change;
        TArchiveCause cause;
    };
    const Case cases[] = {
        {"deleted", [](const std::string& archive) { fs::remove(archive); }, kCauseArchiveGone},
        {"replaced by a FIFO",
         [](const std::string& archive) {
             fs::remove(archive);
             ASSERT_EQ(mkfifo(archive.c_str(), 0600), 0);
         },
         kCauseArchiveChanged},
        {"another archive moved over it",
         [this](const std::string& archive) {
             const std::string other = WriteArchive("other.kar", {"a.mp3\tX", "b.mp3\tX"});
             fs::rename(other, archive);
         },
         kCauseArchiveChanged},
        {"rewritten in place",
         [](const std::string& archive) {
             std::ofstream(archive, std::ios::binary | std::ios::trunc)
                 << kScriptedMagic << "a.mp3\tX\nb.mp3\tX\n";
         },
         kCauseArchiveChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive =
            WriteArchive(std::to_string(&c - cases) + "/album.kar", {"a.mp3\tfirst", "b.mp3\tsecond"});
        const std::vector<std::string> paths = ListArchive(archive, 2);
        ASSERT_EQ(paths.size(), 2u);
        for (const std::string& path : paths)
            ASSERT_TRUE(plugin->IsOur(path.c_str()));
        ASSERT_FALSE(plugin->IsOur(paths[0].c_str()));
        ASSERT_EQ(ReadFile(paths[0]), "first");
        c.change(archive);
        const size_t before = handler->Messages(kMsgEntryFailed).size();
        const int32 calls = translator->ExtractCalls();
        EXPECT_FALSE(plugin->IsOur(paths[1].c_str()));
        EXPECT_FALSE(fs::exists(fs::symlink_status(paths[1])));
        EXPECT_EQ(translator->ExtractCalls(), calls);
        handler->Flush();
        const std::vector<PostedMessage> failed = handler->Messages(kMsgEntryFailed);
        ASSERT_EQ(failed.size(), before + 1);
        EXPECT_EQ(failed.back().fileName, paths[1]);
        EXPECT_EQ(failed.back().failure.cause, c.cause) << failed.back().reason;
        EXPECT_EQ(failed.back().reason.rfind(failure_wording(c.cause), 0), 0u) << failed.back().reason;
        // Listed again, what is there now is what plays.
        if (c.cause == kCauseArchiveChanged && fs::is_regular_file(archive)) {
            const std::vector<std::string> again = ListArchive(archive, 2);
            DrainPending(Harbo());
            EXPECT_FALSE(plugin->IsOur(again[1].c_str()));
            EXPECT_EQ(ReadFile(again[1]), "X");
        }
    }
}

TEST_F(ExtractionTest, AnArchiveAtALongLegalPathSaysWhyItsEntryCannotBePlayed) {
    // 4,076 bytes: the archive opens by its path, the extracted file's path would not.
    std::string relative;
    while (root.string().size() + 1 + relative.size() + 250 < 4076 - 4)
        relative += std::string(200, 'p') + "/";
    relative += std::string(4076 - 4 - root.string().size() - 1 - relative.size(), 'q') + ".kar";
    const std::string archive = WriteArchive(relative, {"a.mp3\tA"});
    ASSERT_EQ(archive.size(), 4076u);
    const std::vector<std::string> paths = ListArchive(archive, 1);
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_GE(paths[0].size(), size_t(PATH_MAX));
    ASSERT_TRUE(plugin->IsOur(paths[0].c_str()));
    EXPECT_FALSE(plugin->IsOur(paths[0].c_str()));
    handler->Flush();
    const std::vector<PostedMessage> failed = handler->Messages(kMsgEntryFailed);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].fileName, paths[0]);
    EXPECT_EQ(failed[0].failure.cause, kCauseNameTooLong) << failed[0].reason;
    EXPECT_TRUE(Tree(WorkFolder()).empty());
}

TEST_F(ExtractionTest, RunningOutOfDescriptorsIsToldAsSuch) {
#ifdef KESTRUNE_CHECKS_DYNAMIC_TYPES
    GTEST_SKIP() << "UBSan's dynamic type check in the image needs a descriptor of its own";
#endif
    const std::string archive = WriteArchive("a.kar", {"a.mp3\tA"});
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit low = old;
    // No descriptor number is free below the limit: the lowest free one is the limit.
    low.rlim_cur = rlim_t(LowestFreeDescriptor());
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const bool claimed = plugin->IsOur(archive.c_str());
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_FALSE(claimed);
    handler->Flush();
    const std::vector<PostedMessage> failed = handler->Messages(kMsgEntryFailed);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].fileName, archive);
    EXPECT_EQ(failed[0].failure.cause, kCauseNoDescriptors) << failed[0].reason;
}
