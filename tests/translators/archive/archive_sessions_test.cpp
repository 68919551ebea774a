// Extraction the way the add-on asks for it: one request per entry, each on a fresh stream over the
// archive's file, in whatever order the host wants. The translator reads on from where it left off,
// and every answer must still be bit-exact.

#include <tests/support/ScopedTempFolder.h>
#include <tests/support/best_archive_translator.h>
#include <tests/support/run_program.h>
#include <tests/translators/archive/archive_fixtures.h>

#include <plugin/api/archive_protocol.h>

#include <app/Message.h>
#include <storage/File.h>
#include <translation/TranslatorRoster.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <random>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

void run(const std::string& command) {
    ASSERT_EQ(0, std::system(command.c_str())) << command;
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Sizes that end exactly on, or just past, the buffers of libarchive, tar and our own copy loop.
const std::vector<size_t> kSizes = {0, 1, 7, 512, 4096, 10240, 65536, 65537, 200000};

class ArchiveSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        ASSERT_EQ(B_OK, libarchiveOnly.AddTranslatorImage(ARCHIVE_TRANSLATOR_IMAGE));
        ASSERT_EQ(B_OK, both.AddTranslatorImage(ARCHIVE_TRANSLATOR_IMAGE));
        ASSERT_EQ(B_OK, both.AddTranslatorImage(ZIP_TRANSLATOR_IMAGE));
    }
    void TearDown() override {
        libarchiveOnly.ReleaseTranslatorState();
        both.ReleaseTranslatorState();
    }

    // The translator the add-on would choose: the greatest 'ArcE' capability, 0 when none.
    translator_id Best(BPositionIO* source) { return best_archive_translator(*roster, source); }

    fs::path Path(const std::string& name) const { return fs::path(folder.path()) / name; }

    /// *cause (when not null) gets kArchiveCauseField, kCauseUnknown when there is none.
    status_t List(const fs::path& path, std::vector<std::string>* names, std::string* error = nullptr,
                  int32* cause = nullptr) {
        BFile source(path.c_str(), B_READ_ONLY);
        BMessage ioExtension;
        RefusingIO nowhere;
        status_t status = roster->Translate(Best(&source), &source, &ioExtension, &nowhere, kArchiveListType);
        names->clear();
        const char* text = nullptr;
        for (int32 i = 0; ioExtension.FindString(kArchiveEntryField, i, &text) == B_OK; i++)
            names->emplace_back(text);
        if (error != nullptr)
            *error = ioExtension.FindString(kArchiveErrorField, &text) == B_OK ? text : "";
        if (cause != nullptr && ioExtension.FindInt32(kArchiveCauseField, cause) != B_OK)
            *cause = kCauseUnknown;
        return status;
    }

    // One extract request as the add-on makes it: a fresh stream over the file, positioned at 0.
    status_t Extract(BPositionIO* source, int32 index, std::string* bytes, std::string* error = nullptr,
                     int32* cause = nullptr) {
        BMessage ioExtension;
        ioExtension.AddInt32(kArchiveTargetField, index);
        StringIO out;
        status_t status = roster->Translate(Best(source), source, &ioExtension, &out, kArchiveExtractType);
        *bytes = out.Bytes();
        const char* text = nullptr;
        if (error != nullptr)
            *error = ioExtension.FindString(kArchiveErrorField, &text) == B_OK ? text : "";
        if (cause != nullptr && ioExtension.FindInt32(kArchiveCauseField, cause) != B_OK)
            *cause = kCauseUnknown;
        return status;
    }
    status_t Extract(const fs::path& path, int32 index, std::string* bytes, std::string* error = nullptr,
                     int32* cause = nullptr) {
        BFile source(path.c_str(), B_READ_ONLY);
        return Extract(&source, index, bytes, error, cause);
    }

    ScopedTempFolder folder;
    // Requests go to the best of both translators, as the add-on sends them, unless a test sends them
    // to the libarchive translator alone.
    BTranslatorRoster libarchiveOnly;
    BTranslatorRoster both;
    BTranslatorRoster* roster = &both;
};

// One archive of the size table, written by libarchive or by a format's own tool.
struct SessionCase {
    const char* label;
    // A libarchive format and filter, or, with format null, a shell command run in the folder of the
    // files ("%A" is the archive's path).
    const char* format;
    const char* filter;
    const char* command = nullptr;
    // Sent to the libarchive translator even where another would be chosen.
    bool libarchiveOnly = false;
};

void PrintTo(const SessionCase& c, std::ostream* out) {
    *out << c.label;
}

class ArchiveOrderTest : public ArchiveSessionTest, public ::testing::WithParamInterface<SessionCase> {
protected:
    // Writes the size table as c describes into the folder, and returns the archive's path; *contents
    // maps each entry name to its bytes.
    fs::path Make(const SessionCase& c, const std::string& name, uint32 seed,
                  std::map<std::string, std::string>* contents) {
        std::vector<FixtureEntry> entries;
        for (size_t i = 0; i < kSizes.size(); i++) {
            std::string entry = "e" + std::to_string(i) + ".bin";
            entries.push_back({entry, noise(kSizes[i], seed + uint32(i)), false});
            (*contents)[entry] = entries.back().data;
        }
        // With a suffix, so that no tool adds its own.
        fs::path archive = Path(name + ".arc");
        if (c.format != nullptr) {
            EXPECT_EQ("", write_archive(archive, c.format, c.filter, entries));
            return archive;
        }
        fs::path files = Path(name + ".files");
        fs::create_directories(files);
        for (const FixtureEntry& entry : entries)
            write_file(files / entry.name, entry.data);
        std::string command = c.command;
        command.replace(command.find("%A"), 2, quoted(archive));
        run("cd " + quoted(files) + " && " + command + " >/dev/null");
        return archive;
    }

    // Requests every index of order from path and checks each answer against contents.
    void ExpectExtracts(const fs::path& path, const std::vector<std::string>& names,
                        const std::map<std::string, std::string>& contents, const std::vector<int32>& order,
                        const char* what) {
        for (int32 index : order) {
            std::string bytes;
            ASSERT_EQ(B_OK, Extract(path, index, &bytes)) << what << " entry " << index;
            EXPECT_TRUE(contents.at(names[size_t(index)]) == bytes) << what << " entry " << index;
        }
    }
};

TEST_P(ArchiveOrderTest, EveryEntryIsBitExactInAnyOrder) {
    if (GetParam().libarchiveOnly)
        roster = &libarchiveOnly;
    std::map<std::string, std::string> contents;
    fs::path path = Make(GetParam(), "a", 1, &contents);
    std::vector<std::string> names;
    ASSERT_EQ(B_OK, List(path, &names));
    int32 count = int32(names.size());
    // Some writers add folder entries (ISO 9660 its root); the files are what is asked for.
    std::vector<int32> inOrder;
    for (int32 i = 0; i < count; i++) {
        if (!names[size_t(i)].ends_with('/'))
            inOrder.push_back(i);
    }
    ASSERT_EQ(contents.size(), inOrder.size());
    std::vector<int32> reverse(inOrder.rbegin(), inOrder.rend());
    std::vector<int32> shuffled = inOrder;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::vector<int32> repeated;
    for (int32 i : inOrder)
        repeated.insert(repeated.end(), {i, i});
    ExpectExtracts(path, names, contents, inOrder, "in order");
    ExpectExtracts(path, names, contents, reverse, "reverse");
    ExpectExtracts(path, names, contents, shuffled, "random");
    ExpectExtracts(path, names, contents, repeated, "repeated");
    // Ahead past entries not asked for, then back to them: the kept copies must be the entries' bytes.
    std::vector<int32> aheadThenBack;
    size_t half = inOrder.size() / 2;
    for (size_t i = 0; i < half; i++)
        aheadThenBack.insert(aheadThenBack.end(), {inOrder[half + i], inOrder[i]});
    aheadThenBack.push_back(inOrder.back());
    ExpectExtracts(path, names, contents, aheadThenBack, "ahead, then back");

    // A request past the end fails alone; the entries after it still come out right.
    std::string bytes;
    ExpectExtracts(path, names, contents, {inOrder[0], inOrder[1]}, "before a failure");
    EXPECT_EQ(B_BAD_INDEX, Extract(path, count, &bytes));
    ExpectExtracts(path, names, contents, {inOrder[2], inOrder[0], inOrder.back()}, "after a failure");

    // Two archives served by turns each keep their own place.
    std::map<std::string, std::string> otherContents;
    fs::path other = Make(GetParam(), "b", 100, &otherContents);
    std::vector<std::string> otherNames;
    ASSERT_EQ(B_OK, List(other, &otherNames));
    ASSERT_EQ(names, otherNames);
    for (int32 i : inOrder) {
        ExpectExtracts(path, names, contents, {i}, "interleaved, first");
        ExpectExtracts(other, otherNames, otherContents, {i}, "interleaved, second");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, ArchiveOrderTest,
    ::testing::Values(SessionCase{"zip", "zip", ""},
                      SessionCase{"zip_through_libarchive", "zip", "", nullptr, true},
                      SessionCase{"infozip_zip_through_libarchive", nullptr, nullptr, "zip -q -r %A .", true},
                      SessionCase{"7z", "7zip", ""}, SessionCase{"tar_gz", "pax", "gzip"},
                      SessionCase{"tar_xz", "gnutar", "xz"}, SessionCase{"cpio", "newc", ""},
                      SessionCase{"iso", "iso9660", ""},
                      SessionCase{"infozip_zip", nullptr, nullptr, "zip -q -r %A ."},
                      SessionCase{"p7zip_solid_7z", nullptr, nullptr, "7z a -bd -ms=on %A ."},
                      SessionCase{"gnu_tar_bz2", nullptr, nullptr, "tar cjf %A *"}),
    [](const ::testing::TestParamInfo<SessionCase>& info) { return info.param.label; });

// Reading on: playing every entry of a compressed tar in order reads the file about once, not once
// per entry; after the roster's release call, the next entry needs the archive read again.
TEST_F(ArchiveSessionTest, EntriesInOrderReadTheArchiveAboutOnce) {
    std::vector<FixtureEntry> entries;
    for (uint32 i = 0; i < 32; i++)
        entries.push_back({"t" + std::to_string(i) + ".wav", noise(64 * 1024, i), false});
    fs::path path = Path("album.tar.gz");
    ASSERT_EQ("", write_archive(path, "pax", "gzip", entries));
    size_t archiveSize = size_t(fs::file_size(path));

    std::atomic<size_t> read{0};
    for (int32 i = 0; i < 31; i++) {
        CountingFile source(path, &read);
        std::string bytes;
        ASSERT_EQ(B_OK, Extract(&source, i, &bytes)) << i;
        ASSERT_TRUE(entries[size_t(i)].data == bytes) << i;
    }
    // Without a kept reader this is 16 times the archive.
    EXPECT_LT(read.load(), archiveSize * 3 / 2);

    roster->ReleaseTranslatorState();
    read = 0;
    CountingFile source(path, &read);
    std::string bytes;
    ASSERT_EQ(B_OK, Extract(&source, 31, &bytes));
    EXPECT_TRUE(entries[31].data == bytes);
    EXPECT_GT(read.load(), archiveSize * 9 / 10);
}

// GNU tar stores a folder's files in the order the folder reads, which a player's sorted order jumps
// back and forth through. The entries read past on the way are kept, so the whole album still reads
// the archive about once, not once per backward jump.
TEST_F(ArchiveSessionTest, AGnuTarInFolderOrderPlayedSortedReadsTheArchiveAboutOnce) {
    fs::path files = Path("album");
    fs::create_directories(files);
    std::map<std::string, std::string> contents;
    // Made in descending order, so that no file system's folder order is the sorted one.
    for (int i = 59; i >= 0; i--) {
        std::string name = "t" + std::to_string(100 + i) + ".wav";
        contents[name] = noise(i % 7 == 0 ? 0 : 16384 + size_t(i) * 512, uint32(i));
        write_file(files / name, contents[name]);
    }
    fs::path path = Path("album.tgz");
    run("tar czf " + quoted(path) + " -C " + quoted(files) + " .");
    auto openFiles = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), {}); };
    auto filesBefore = openFiles();
    std::vector<std::string> names;
    ASSERT_EQ(B_OK, List(path, &names));
    std::vector<int32> sorted;
    for (int32 i = 0; i < int32(names.size()); i++) {
        if (!names[size_t(i)].ends_with('/'))
            sorted.push_back(i);
    }
    ASSERT_EQ(contents.size(), sorted.size());
    auto base = [&](int32 index) { return fs::path(names[size_t(index)]).filename().string(); };
    std::vector<int32> stored = sorted;
    std::stable_sort(sorted.begin(), sorted.end(), [&](int32 a, int32 b) { return base(a) < base(b); });
    ASSERT_NE(stored, sorted) << "the folder read in sorted order; the test shows nothing";

    std::atomic<size_t> read{0};
    for (int32 index : sorted) {
        CountingFile source(path, &read);
        std::string bytes;
        ASSERT_EQ(B_OK, Extract(&source, index, &bytes)) << base(index);
        ASSERT_TRUE(contents.at(base(index)) == bytes) << base(index);
    }
    // Without the kept entries this is about 30 times the archive.
    EXPECT_LT(read.load(), size_t(fs::file_size(path)) * 2);
    // The kept entries' file and the listing's index go with the session.
    roster->ReleaseTranslatorState();
    EXPECT_EQ(filesBefore, openFiles());
}

// A size the header gives reaches the destination before any byte does, so that one that cannot hold
// the entry refuses it at once; a destination that takes sizes ends up exactly the entry's size.
TEST_F(ArchiveSessionTest, TheEntrySizeIsAnnouncedBeforeAnyByteIsWritten) {
    // Takes sizes up to a limit, as the add-on's output takes them up to the free space.
    class LimitedIO : public BMallocIO {
    public:
        explicit LimitedIO(off_t limit) : fLimit(limit) {}
        status_t SetSize(off_t size) override {
            return size > fLimit ? B_DEVICE_FULL : BMallocIO::SetSize(size);
        }
        ssize_t WriteAt(off_t position, const void* buffer, size_t size) override {
            fWrites++;
            return BMallocIO::WriteAt(position, buffer, size);
        }
        int fWrites = 0;

    private:
        off_t fLimit;
    };
    const std::vector<FixtureEntry> entries = {{"big.bin", noise(200000, 1), false},
                                               {"small.bin", noise(7, 2), false}};
    struct Case {
        const char* label;
        const char* format;
        const char* filter;
        BTranslatorRoster* roster;
    } cases[] = {
        {"zip (libzip)", "zip", "", &both},
        {"zip (libarchive)", "zip", "", &libarchiveOnly},
        {"tar.gz", "pax", "gzip", &both},
        {"7z", "7zip", "", &both},
    };
    for (const Case& c : cases) {
        roster = c.roster;
        fs::path path = Path(std::string(c.label).substr(0, 3) + c.filter + ".arc");
        ASSERT_EQ("", write_archive(path, c.format, c.filter, entries)) << c.label;
        for (int round = 0; round < 2; round++) {
            BFile source(path.c_str(), B_READ_ONLY);
            BMessage ioExtension;
            ioExtension.AddInt32(kArchiveTargetField, 0);
            LimitedIO refusing(100000);
            EXPECT_EQ(B_DEVICE_FULL,
                      roster->Translate(Best(&source), &source, &ioExtension, &refusing, kArchiveExtractType))
                << c.label;
            EXPECT_EQ(0, refusing.fWrites) << c.label;
            // The session goes on: the next entry, and the refused one into a file.
            std::string bytes;
            ASSERT_EQ(B_OK, Extract(path, 1, &bytes)) << c.label;
            EXPECT_TRUE(entries[1].data == bytes) << c.label;
        }
        fs::path out = Path("out.bin");
        {
            BFile source(path.c_str(), B_READ_ONLY);
            BFile file(out.c_str(), B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE);
            BMessage ioExtension;
            ioExtension.AddInt32(kArchiveTargetField, 0);
            ASSERT_EQ(B_OK,
                      roster->Translate(Best(&source), &source, &ioExtension, &file, kArchiveExtractType))
                << c.label;
        }
        EXPECT_TRUE(entries[0].data == read_file(out)) << c.label;
    }
}

// A zip goes to the zip translator, which reaches any entry through the central directory: after the
// first request an entry costs its own bytes, wherever it lies. Anything else goes to libarchive.
TEST_F(ArchiveSessionTest, ZipEntriesAreReachedDirectly) {
    std::vector<FixtureEntry> entries;
    for (uint32 i = 0; i < 300; i++)
        entries.push_back({"t" + std::to_string(i) + ".wav", noise(4096, i), false});
    fs::path zip = Path("many.zip");
    ASSERT_EQ("", write_archive(zip, "zip", "", entries, "zip:compression=store"));
    fs::path tar = Path("many.tar");
    ASSERT_EQ("", write_archive(tar, "pax", "", entries));

    auto chosen = [&](const fs::path& path) {
        BFile source(path.c_str(), B_READ_ONLY);
        const char* name = nullptr;
        roster->GetTranslatorInfo(Best(&source), &name, nullptr, nullptr);
        return std::string(name != nullptr ? name : "");
    };
    EXPECT_EQ("Zip translator", chosen(zip));
    EXPECT_EQ("Archive translator", chosen(tar));

    std::string bytes;
    ASSERT_EQ(B_OK, Extract(zip, 0, &bytes));
    for (int32 index : {299, 150, 151, 7}) {
        std::atomic<size_t> read{0};
        CountingFile source(zip, &read);
        ASSERT_EQ(B_OK, Extract(&source, index, &bytes)) << index;
        EXPECT_TRUE(entries[size_t(index)].data == bytes) << index;
        // The entry, its local header and a look at the first bytes; the archive is 1.2 MB.
        EXPECT_LT(read.load(), size_t(4 * 4096)) << index;
    }
}

// Damaged zips read as streams, found by the fuzz target (the third has what looks like an end record
// in its middle, yet libarchive does not take it as a directory): after entry 2 is read through,
// libarchive finds a later entry that a walk which skips entry 2 (the listing's) does not, and in the
// second one that entry even reads well. Every answer must be the fresh walk's, whatever was asked
// before.
TEST_F(ArchiveSessionTest, AnEntryAnswersAsAFreshWalkWhateverCameBefore) {
    roster = &libarchiveOnly;
    for (const fs::path& archive :
         {fs::path(DAMAGED_STREAMS "/damaged_stream.zip"), fs::path(DAMAGED_STREAMS "/damaged_stream_2.zip"),
          fs::path(DAMAGED_STREAMS "/damaged_stream_3.zip")}) {
        auto fresh = [&](int32 index) {
            libarchiveOnly.ReleaseTranslatorState();
            std::string bytes;
            status_t status = Extract(archive, index, &bytes);
            return std::make_pair(status, bytes);
        };
        for (int32 before = 0; before < 10; before++) {
            for (int32 index = 0; index < 10; index++) {
                auto expected = fresh(index);
                std::string bytes;
                fresh(before);
                status_t status = Extract(archive, index, &bytes);
                EXPECT_EQ(expected.first, status) << archive << ": " << index << " after " << before;
                EXPECT_EQ(expected.second, bytes) << archive << ": " << index << " after " << before;
            }
        }
    }
}

// A file rewritten in place keeps its path and inode; its new size or time must never let the old
// reader serve it.
TEST_F(ArchiveSessionTest, AChangedFileIsReadAfresh) {
    fs::path path = Path("changing.tar");
    auto write = [&](uint32 seed, long mtime) {
        std::vector<FixtureEntry> entries;
        for (uint32 i = 0; i < 4; i++)
            entries.push_back({"t" + std::to_string(i), noise(20000, seed + i), false});
        fs::path fresh = Path("fresh.tar");
        EXPECT_EQ("", write_archive(fresh, "pax", "", entries));
        // Over the old bytes, so that the inode stays.
        write_file(path, read_file(fresh));
        timespec times[2] = {{mtime, 0}, {mtime, 0}};
        EXPECT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
        return entries;
    };
    std::vector<FixtureEntry> first = write(1, 1700000000);
    std::string bytes;
    ASSERT_EQ(B_OK, Extract(path, 1, &bytes));
    EXPECT_TRUE(first[1].data == bytes);

    // Same size, new contents and time: the reader, kept after entry 1, must not read on into entry 2.
    std::vector<FixtureEntry> second = write(50, 1700000100);
    ASSERT_EQ(B_OK, Extract(path, 2, &bytes));
    EXPECT_TRUE(second[2].data == bytes);
}

// The listing thread and the extraction run side by side on one archive.
TEST_F(ArchiveSessionTest, ListingAndExtractionRunSideBySide) {
    std::vector<FixtureEntry> entries;
    for (uint32 i = 0; i < 12; i++)
        entries.push_back({"t" + std::to_string(i), noise(30000, i), false});
    fs::path path = Path("shared.tar.xz");
    ASSERT_EQ("", write_archive(path, "pax", "xz", entries));

    std::atomic<int> failures{0};
    std::thread lister([&] {
        for (int round = 0; round < 6; round++) {
            std::vector<std::string> names;
            if (List(path, &names) != B_OK || names.size() != entries.size())
                failures++;
        }
    });
    std::vector<std::thread> extractors;
    for (int t = 0; t < 2; t++) {
        extractors.emplace_back([&, t] {
            for (int round = 0; round < 3; round++) {
                for (size_t i = 0; i < entries.size(); i++) {
                    size_t index = t == 0 ? i : entries.size() - 1 - i;
                    std::string bytes;
                    if (Extract(path, int32(index), &bytes) != B_OK || bytes != entries[index].data)
                        failures++;
                }
                if (t == 0)
                    roster->ReleaseTranslatorState();
            }
        });
    }
    lister.join();
    for (std::thread& thread : extractors)
        thread.join();
    EXPECT_EQ(0, failures.load());
}

// A solid 7z lists from its headers alone, as 7z l does: the listing decompresses nothing, so damage in
// the packed data is met by the entries it reaches, not by the listing.
TEST_F(ArchiveSessionTest, ASolidSevenZipIsListedFromItsHeaders) {
    fs::path files = Path("album");
    fs::create_directories(files);
    std::vector<std::string> contents;
    for (int i = 0; i < 8; i++) {
        contents.push_back(noise(256 * 1024, uint32(i)));
        write_file(files / ("t" + std::to_string(i) + ".wav"), contents.back());
    }
    fs::path path = Path("album.7z");
    run("cd " + quoted(files) + " && 7z a -bd -ms=on -mx=1 " + quoted(path) + " . >/dev/null");
    const size_t size = size_t(fs::file_size(path));
    std::atomic<size_t> read{0};
    {
        CountingFile source(path, &read);
        BMessage ioExtension;
        RefusingIO nowhere;
        ASSERT_EQ(B_OK, roster->Translate(Best(&source), &source, &ioExtension, &nowhere, kArchiveListType));
        type_code type = 0;
        int32 count = 0;
        EXPECT_EQ(B_OK, ioExtension.GetInfo(kArchiveEntryField, &type, &count));
        EXPECT_EQ(8, count);
    }
    EXPECT_LT(read.load(), size / 4);

    std::string bytes = read_file(path);
    bytes[size / 2] = char(bytes[size / 2] ^ 0x55);
    fs::path damaged = Path("damaged.7z");
    write_file(damaged, bytes);
    std::vector<std::string> names;
    std::string error;
    EXPECT_EQ(B_OK, List(damaged, &names, &error)) << error;
    EXPECT_EQ(8u, names.size());
    std::string got;
    ASSERT_EQ(B_OK, Extract(damaged, 0, &got));
    EXPECT_TRUE(got == contents[0]);
    int32 cause = kCauseUnknown;
    EXPECT_NE(B_OK, Extract(damaged, 7, &got, &error, &cause));
    // libarchive calls LZMA data that stops decoding a truncated body.
    EXPECT_TRUE(cause == kCauseDamaged || cause == kCauseTruncated) << error;
}

// A tar hard link carries no data; it gives the data of the entry it names, read from the archive.
TEST_F(ArchiveSessionTest, HardLinksGiveTheDataOfTheEntryTheyName) {
    fs::path files = Path("linked");
    fs::create_directories(files / "sub");
    const std::string tone = noise(70000, 3);
    write_file(files / "a.wav", tone);
    write_file(files / "other.wav", "other");
    fs::create_hard_link(files / "a.wav", files / "sub" / "b.wav");
    fs::create_hard_link(files / "a.wav", files / "c.wav");
    for (const char* tool : {"tar cf %A a.wav other.wav sub/b.wav c.wav",
                             "bsdtar --format pax -cf %A a.wav other.wav sub/b.wav c.wav",
                             "tar czf %A a.wav other.wav sub/b.wav c.wav"}) {
        fs::path archive = Path("links.tar");
        fs::remove(archive);
        std::string command = tool;
        command.replace(command.find("%A"), 2, quoted(archive));
        run("cd " + quoted(files) + " && " + command);
        std::vector<std::string> names;
        ASSERT_EQ(B_OK, List(archive, &names)) << tool;
        ASSERT_EQ((std::vector<std::string>{"a.wav", "other.wav", "sub/b.wav", "c.wav"}), names) << tool;
        // Asked for cold, after the entry they name, and in reverse.
        for (int32 index : {3, 2, 0, 2, 3, 1}) {
            std::string bytes;
            ASSERT_EQ(B_OK, Extract(archive, index, &bytes)) << tool << " entry " << index;
            EXPECT_TRUE((index == 1 ? std::string("other") : tone) == bytes) << tool << " entry " << index;
        }
    }
}

// A failed request says why, in the protocol's words and libarchive's, with a status of its own; the
// entry after it extracts as usual.
TEST_F(ArchiveSessionTest, FailuresTellTheirCause) {
    fs::path files = Path("plain");
    fs::create_directories(files);
    const std::string data = noise(100000, 5);
    write_file(files / "a.bin", data);
    write_file(files / "b.txt", "hello");
    auto patched = [&](const fs::path& archive, const std::function<void(std::string&)>& patch) {
        std::string bytes = read_file(archive);
        patch(bytes);
        write_file(archive, bytes);
    };
    auto tool = [&](const std::string& name, const std::string& command) {
        run("cd " + quoted(files) + " && " + command + " " + quoted(Path(name)) + " a.bin b.txt");
        return Path(name);
    };

    fs::path crc = tool("crc.zip", "zip -q -0");
    patched(crc, [](std::string& b) { b[200] = char(b[200] ^ 0xFF); });
    fs::path encrypted = tool("enc.zip", "zip -q -P secret");
    fs::path method = tool("method.zip", "zip -q -0");
    // Compression method 97 (WavPack), which libarchive does not read, in the local and central headers.
    patched(method, [](std::string& b) {
        b[8] = 97;
        b[size_t(b.find("PK\x01\x02")) + 10] = 97;
    });
    fs::path truncated = Path("cut.tar");
    run("cd " + quoted(files) + " && tar cf " + quoted(truncated) + " b.txt a.bin");
    fs::resize_file(truncated, 60000);

    struct Case {
        const char* label;
        fs::path archive;
        int32 bad;
        int32 good;
        status_t status;
        TArchiveCause cause;
    } cases[] = {
        {"bad CRC", crc, 0, 1, B_BAD_DATA, kCauseDamaged},
        {"encrypted", encrypted, 0, -1, B_NOT_ALLOWED, kCauseEncrypted},
        {"unsupported method", method, 0, 1, B_UNSUPPORTED, kCauseUnsupported},
        {"truncated", truncated, 1, 0, B_ILLEGAL_DATA, kCauseTruncated},
    };
    // The zips go to the zip translator when both are there, to the libarchive one when it is alone.
    for (BTranslatorRoster* which : {&both, &libarchiveOnly}) {
        roster = which;
        const char* through = which == &both ? " (best translator)" : " (libarchive)";
        for (const Case& c : cases) {
            std::string bytes;
            std::string error;
            int32 cause = kCauseUnknown;
            EXPECT_EQ(c.status, Extract(c.archive, c.bad, &bytes, &error, &cause)) << c.label << through;
            // The cause travels as a number beside the text, which starts with its wording.
            EXPECT_EQ(cause, c.cause) << c.label << through;
            const std::string reason = failure_wording(c.cause);
            EXPECT_EQ(0u, error.find(reason + ": ")) << c.label << through << ": " << error;
            EXPECT_GT(error.size(), reason.size() + 2)
                << c.label << through << ": the library's words follow";
            if (c.good >= 0) {
                EXPECT_EQ(B_OK, Extract(c.archive, c.good, &bytes, &error)) << c.label << through;
                EXPECT_EQ("", error) << c.label << through;
            }
        }
    }
    roster = &both;

    // A listing that fails says why as well.
    fs::path cutGzip = Path("cut.tar.gz");
    std::vector<FixtureEntry> entries;
    for (uint32 i = 0; i < 8; i++)
        entries.push_back({"t" + std::to_string(i), noise(40000, i), false});
    ASSERT_EQ("", write_archive(cutGzip, "pax", "gzip", entries));
    fs::resize_file(cutGzip, fs::file_size(cutGzip) / 2);
    std::vector<std::string> names;
    std::string error;
    int32 cause = kCauseUnknown;
    EXPECT_NE(B_OK, List(cutGzip, &names, &error, &cause));
    EXPECT_EQ(0u, error.find(kReasonTruncated)) << error;
    EXPECT_EQ(cause, kCauseTruncated);
}

} // namespace

namespace {

// Archives made by the tools people use, of three entries that do not compress, so that offsets in
// the archive are offsets in the data. In archive order: a.bin, b.bin, c.bin.
class DamagedArchiveTest : public ArchiveSessionTest {
protected:
    void SetUp() override {
        ArchiveSessionTest::SetUp();
        fs::create_directories(Path("src"));
        for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
            contents.push_back(noise(30000, uint32(contents.size() + 1)));
            write_file(Path("src") / name, contents.back());
        }
    }

    // Runs a tool in the folder of the entries; %A is the archive's path.
    fs::path Make(const std::string& name, std::string command) {
        const fs::path archive = Path(name);
        command.replace(command.find("%A"), 2, quoted(archive));
        run("cd " + quoted(Path("src")) + " && (" + command + ") >/dev/null 2>&1");
        return archive;
    }

    // How much of the gzip file at path holds the first `plain` bytes of its data.
    static size_t CompressedAt(const fs::path& path, size_t plain) {
        const auto [status, out] = ::run(
            std::vector<std::string>{"/usr/bin/python3", "-c",
                                     "import sys, zlib\n"
                                     "d, b, n = zlib.decompressobj(31), open(sys.argv[1], 'rb').read(), 0\n"
                                     "for i in range(len(b)):\n"
                                     "    n += len(d.decompress(b[i:i + 1]))\n"
                                     "    if n >= int(sys.argv[2]): print(i + 1); break\n",
                                     path.string(), std::to_string(plain)});
        EXPECT_EQ(0, status);
        return size_t(std::stoul(out.empty() ? "0" : out));
    }

    // Lists path, and expects its names to be the first `count` entries.
    std::string ExpectListing(const fs::path& path, size_t count, bool whole) {
        std::vector<std::string> names;
        std::string error;
        status_t status = List(path, &names, &error);
        EXPECT_EQ(whole, status == B_OK) << error;
        EXPECT_EQ(names, std::vector<std::string>(kNames.begin(), kNames.begin() + long(count)));
        return error;
    }

    const std::vector<std::string> kNames = {"a.bin", "b.bin", "c.bin"};
    std::vector<std::string> contents;
};

// A partial download: whatever lies before the cut is listed and plays; the listing then says that the
// archive is cut short, after which entry; the entry the cut runs through fails as cut. A zip cut
// anywhere has lost its central directory and is read through its local headers.
TEST_F(DamagedArchiveTest, ArchivesCutShortListAndPlayTheEntriesBeforeTheCut) {
    struct Case {
        const char* label;
        const char* name;
        const char* command;
    };
    const Case makers[] = {
        {"GNU tar", "whole.tar", "tar -cf %A a.bin b.bin c.bin"},
        {"GNU tar, gzip", "whole.tar.gz", "tar -czf %A a.bin b.bin c.bin"},
        {"Info-ZIP", "whole.zip", "zip -q %A a.bin b.bin c.bin"},
        {"Python zipfile", "whole-py.zip",
         "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED); "
         "[z.write(n) for n in (\"a.bin\", \"b.bin\", \"c.bin\")]; z.close()' %A"},
    };
    for (const Case& maker : makers) {
        SCOPED_TRACE(maker.label);
        const fs::path whole = Make(maker.name, maker.command);
        const std::string bytes = read_file(whole);
        const bool gzip = bytes.compare(0, 2, "\x1F\x8B") == 0;
        // Where the third entry's header and data start. tar's header starts with the name; zip's local
        // header holds it 30 bytes in. Under gzip, the place in the file where the tar's place is.
        const size_t data = gzip ? 2 * 30720 + 512 : bytes.find(contents[2].substr(0, 64));
        const size_t third = gzip ? 2 * 30720 : bytes.rfind("c.bin", data);
        const bool tar = gzip || bytes.compare(257, 5, "ustar") == 0;
        struct Cut {
            const char* label;
            size_t at;
            size_t listed;
        };
        const std::vector<Cut> cuts = {
            {"inside the third entry's data", data + 15000, 3},
            {"inside the third entry's header", tar ? third + 100 : third - 2, 2},
        };
        for (const Cut& cut : cuts) {
            SCOPED_TRACE(cut.label);
            const fs::path path = Path(std::string("cut-") + std::to_string(&cut - cuts.data()));
            write_file(path, bytes.substr(0, gzip ? CompressedAt(whole, cut.at) : cut.at));
            const std::string error = ExpectListing(path, cut.listed, false);
            EXPECT_EQ(
                0u, error.find(std::string(kReasonTruncated) + ": after entry " + std::to_string(cut.listed)))
                << error;
            for (size_t i = 0; i < cut.listed; i++) {
                std::string got;
                std::string why;
                const status_t status = Extract(path, int32(i), &got, &why);
                if (i + 1 < 3 || cut.listed < 3) {
                    EXPECT_EQ(B_OK, status) << i << ": " << why;
                    EXPECT_TRUE(got == contents[i]) << i;
                } else {
                    EXPECT_NE(B_OK, status) << i;
                    EXPECT_EQ(0u, why.find(kReasonTruncated)) << why;
                }
            }
        }
        // A zip whose central directory alone is gone is cut short too, after its last entry, and every
        // entry plays.
        const size_t directory = bytes.find("PK\x01\x02");
        if (!gzip && directory != std::string::npos && bytes.compare(0, 4, "PK\x03\x04") == 0) {
            SCOPED_TRACE("central directory cut off");
            const fs::path path = Path("no-directory.zip");
            write_file(path, bytes.substr(0, directory));
            const std::string error = ExpectListing(path, 3, false);
            EXPECT_EQ(0u, error.find(std::string(kReasonTruncated) + ": after entry 3")) << error;
            for (int32 i = 0; i < 3; i++) {
                std::string got;
                EXPECT_EQ(B_OK, Extract(path, i, &got)) << i;
                EXPECT_TRUE(got == contents[size_t(i)]) << i;
            }
        }
        libarchiveOnly.ReleaseTranslatorState();
        both.ReleaseTranslatorState();
    }
}

// gzip's trailer holds the CRC-32 and the length of all the data before it. A wrong one fails the
// entry whose data completes the stream, and the listing, after its last entry. The entries before
// were read without any check of their own (tar keeps none for data): they play as read.
TEST_F(DamagedArchiveTest, AGzipStreamWhoseTrailerFailsFailsTheEntryThatCompletesIt) {
    const fs::path tarGz = Make("album.tar.gz", "tar -czf %A a.bin b.bin c.bin");
    const fs::path gz = Make("c.bin.gz", "gzip -c c.bin > %A");
    const std::string good = read_file(tarGz);
    const std::string goodSingle = read_file(gz);
    struct Case {
        const char* label;
        const std::string* bytes;
        size_t offset; // from the end: 8 the CRC, 4 the length
        size_t entries;
    };
    const Case cases[] = {
        {"tar.gz, CRC", &good, 8, 3},
        {"tar.gz, length", &good, 4, 3},
        {".gz, CRC", &goodSingle, 8, 1},
        {".gz, length", &goodSingle, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string bytes = *c.bytes;
        bytes[bytes.size() - c.offset] ^= 0x20;
        const fs::path path = Path(std::string("damaged-") + std::to_string(&c - cases) + ".gz");
        write_file(path, bytes);
        std::vector<std::string> names;
        std::string error;
        EXPECT_NE(B_OK, List(path, &names, &error));
        EXPECT_EQ(c.entries, names.size());
        EXPECT_EQ(0u, error.find(std::string(kReasonDamaged) + ": after entry " + std::to_string(c.entries)))
            << error;
        for (size_t i = 0; i < c.entries; i++) {
            std::string got;
            std::string why;
            const status_t status = Extract(path, int32(i), &got, &why);
            if (i + 1 < c.entries) {
                EXPECT_EQ(B_OK, status) << i << ": " << why;
                EXPECT_TRUE(got == contents[i]);
            } else {
                EXPECT_EQ(B_BAD_DATA, status) << i;
                EXPECT_EQ(0u, why.find(kReasonDamaged)) << why;
            }
        }
        // Asked in the reverse order, from a session that has read on, the answers are the same.
        both.ReleaseTranslatorState();
        for (size_t i = c.entries; i-- > 0;) {
            std::string got;
            EXPECT_EQ(i + 1 < c.entries, Extract(path, int32(i), &got) == B_OK) << i;
        }
    }
    // Whole streams, and two members one after the other (cat a.gz b.gz), read as they should.
    const fs::path twoMembers = Path("two.gz");
    run("cd " + quoted(Path("src")) + " && gzip -c a.bin > " + quoted(twoMembers) + " && gzip -c b.bin >> " +
        quoted(twoMembers));
    for (const fs::path& path : {tarGz, gz, twoMembers}) {
        SCOPED_TRACE(path.filename().string());
        std::vector<std::string> names;
        std::string error;
        EXPECT_EQ(B_OK, List(path, &names, &error)) << error;
        std::string got;
        EXPECT_EQ(B_OK, Extract(path, int32(names.size()) - 1, &got));
        EXPECT_TRUE(got == (path == twoMembers ? contents[0] + contents[1] : contents[2]));
    }
}

// Every empty archive is an archive of no entries, whichever tool wrote it; the add-on then says
// that the archive lists no entries.
TEST_F(DamagedArchiveTest, EveryEmptyArchiveIsAnArchiveOfNoEntries) {
    fs::create_directories(Path("empty"));
    // Named as the tools name them: 7z adds ".7z" to a name without it.
    const std::vector<std::pair<const char*, std::string>> makers = {
        {"empty.tar", "tar -cf %A --files-from /dev/null"},
        {"empty.tar.gz", "tar -czf %A --files-from /dev/null"},
        {"empty.zip", "python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], \"w\").close()' %A"},
        {"empty.7z", "cd ../empty && 7z a -bd %A ."},
        {"empty.cpio", "bsdtar --format newc -cf %A --files-from /dev/null"},
    };
    for (const auto& [name, command] : makers) {
        SCOPED_TRACE(name);
        const fs::path path = Make(name, command);
        ASSERT_TRUE(fs::exists(path));
        BFile source(path.c_str(), B_READ_ONLY);
        EXPECT_NE(0u, Best(&source)) << "an archive";
        std::vector<std::string> names;
        std::string error;
        EXPECT_EQ(B_OK, List(path, &names, &error)) << error;
        EXPECT_TRUE(names.empty());
    }
    // A file of zeros that is no whole number of tar blocks is no archive.
    const fs::path odd = Path("zeros.bin");
    write_file(odd, std::string(10000, '\0'));
    BFile source(odd.c_str(), B_READ_ONLY);
    EXPECT_EQ(0u, Best(&source));
}

// An odc cpio whose last header names an 11-byte "TRAILER!!!X" without a terminator, as the last bytes
// of a 64 KiB read: libarchive compares that name with strcmp, which strict string checks measure past
// the read buffer. The sanitizer runs let that one report through (scripts/asan.supp); the archive
// lists what its headers name and is told as damaged.
TEST_F(DamagedArchiveTest, ACpioEndNameWithoutTerminatorIsReadPastNothing) {
    auto header = [](const std::string& name, size_t nameSize, size_t dataSize) {
        char text[77];
        snprintf(text, sizeof(text), "070707%06o%06o%06o%06o%06o%06o%06o%011o%06o%011o", 0, 1, 0100644, 0, 0,
                 1, 0, 0, unsigned(nameSize), unsigned(dataSize));
        return std::string(text) + name;
    };
    const std::string trailer = header("TRAILER!!!X", 11, 0);
    const size_t first = 76 + 6;
    std::string bytes = header(std::string("a.bin") + '\0', 6, 65536 - first - trailer.size());
    bytes += std::string(65536 - first - trailer.size(), 'x') + trailer;
    ASSERT_EQ(65536u, bytes.size());
    const fs::path path = Path("end.cpio");
    write_file(path, bytes);
    std::vector<std::string> names;
    std::string error;
    EXPECT_NE(B_OK, List(path, &names, &error));
    EXPECT_EQ(std::vector<std::string>({"a.bin", "TRAILER!!!X"}), names);
}

// A destination that asks the listing to stop from its `stopAt`-th stop point on.
class StoppingIO : public BMallocIO {
public:
    explicit StoppingIO(int stopAt) : fStopAt(stopAt) {}
    ssize_t WriteAt(off_t, const void*, size_t size) override {
        if (size != 0)
            return B_NOT_ALLOWED;
        return ++fAsked >= fStopAt ? ssize_t(B_CANCELED) : 0;
    }
    int Asked() const { return fAsked; }

private:
    int fStopAt;
    int fAsked = 0;
};

// A listing asks its stop points while it reads, not only between entries: a small bz2 that expands
// to many MiB is one entry, read through 64 KiB at a time. Asked to stop, it stops there, at once.
TEST_F(DamagedArchiveTest, AListingStopsAtTheStopPointWhereItIsAskedTo) {
    const fs::path zeros = Path("zeros.bz2");
    run("python3 -c 'import bz2, sys; open(sys.argv[1], \"wb\").write(bz2.compress(b\"U\" * (64 << 20)))' " +
        quoted(zeros));
    const fs::path many = Path("many.zip");
    run("cd " + quoted(Path("src")) + " && for i in $(seq 600); do : > f$i; done && zip -q " + quoted(many) +
        " f* && rm f*");
    for (const fs::path& path : {zeros, many}) {
        SCOPED_TRACE(path.filename().string());
        BFile source(path.c_str(), B_READ_ONLY);
        const translator_id id = Best(&source);
        ASSERT_NE(0u, id);
        {
            // Never asked to stop: the whole listing, with stop points on the way.
            BMessage ioExtension;
            StoppingIO never(1 << 30);
            source.Seek(0, SEEK_SET);
            EXPECT_EQ(B_OK, roster->Translate(id, &source, &ioExtension, &never, kArchiveListType));
            EXPECT_GE(never.Asked(), 3);
        }
        BMessage ioExtension;
        StoppingIO stopping(3);
        source.Seek(0, SEEK_SET);
        EXPECT_EQ(B_CANCELED, roster->Translate(id, &source, &ioExtension, &stopping, kArchiveListType));
        EXPECT_EQ(3, stopping.Asked()) << "no stop point is asked after the one that said stop";
        EXPECT_FALSE(ioExtension.HasString(kArchiveErrorField)) << "a stop is no failure";
    }
}

// A zip whose entries libzip cannot decompress (7z's LZMA) is read by the libarchive translator: the
// add-on asks it once libzip calls the entry unsupported.
TEST_F(DamagedArchiveTest, ZipEntriesLibzipCannotDecompressAreReadByLibarchive) {
    // Compressible data, or 7z stores it.
    write_file(Path("src") / "tone.bin", std::string(20000, 'a') + std::string(20000, 'b'));
    const fs::path path = Make("lzma.zip", "7z a -bd -tzip -mm=LZMA %A tone.bin");
    std::string got;
    std::string why;
    EXPECT_EQ(B_UNSUPPORTED, Extract(path, 0, &got, &why));
    EXPECT_EQ(0u, why.find(kReasonUnsupported)) << why;
    roster = &libarchiveOnly;
    EXPECT_EQ(B_OK, Extract(path, 0, &got, &why)) << why;
    EXPECT_TRUE(got == read_file(Path("src") / "tone.bin"));
    roster = &both;
}

} // namespace
