// The zip translator reads central directories itself and leaves to libzip only what its reader does
// not take. Every answer a user can get must stay the one libzip gave: each zip (made by Python's
// zipfile and Info-ZIP's zip, and damaged) is asked the same questions through the zip translator and
// through a translator image on libzip alone, and the answers are compared whole.

#include <plugin/api/archive_protocol.h>
#include <tests/support/ScopedTempFolder.h>
#include <tests/support/best_archive_translator.h>
#include <tests/support/file_contents.h>
#include <translators/common/TGatheredNames.h>
#include <translators/common/file_identity.h>
#include <translators/zip/TZipDirectory.h>
#include <translators/zip/TZipDirectorySession.h>

#include <app/Message.h>
#include <storage/File.h>
#include <support/DataIO.h>
#include <translation/TranslatorRoster.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Entries whose place is asked for, per zip: enough for every small zip, bounded for the big one.
constexpr int32 kLocatedEntries = 40;

BTranslatorRoster& roster_of(const char* image) {
    auto* roster = new BTranslatorRoster();
    if (roster->AddTranslatorImage(image) != B_OK)
        ADD_FAILURE() << "cannot load " << image;
    return *roster;
}

BTranslatorRoster& ours() {
    static BTranslatorRoster& roster = roster_of(ZIP_TRANSLATOR_IMAGE);
    return roster;
}

BTranslatorRoster& libzips() {
    static BTranslatorRoster& roster = roster_of(LIBZIP_ONLY_TRANSLATOR_IMAGE);
    return roster;
}

// Refuses every write, like the unopened file the add-on lists into.
class TRefusingIO : public BMallocIO {
public:
    ssize_t WriteAt(off_t, const void*, size_t) override { return B_NO_INIT; }
};

// Everything a zip's requests answer, as text, so that a difference shows where it is.
std::string answers(BTranslatorRoster& roster, BPositionIO* source) {
    std::ostringstream out;
    const translator_id id = best_archive_translator(roster, source);
    out << "taken " << (id != 0) << "\n";
    if (id == 0)
        return out.str();
    BMessage listing;
    TRefusingIO nowhere;
    source->Seek(0, SEEK_SET);
    out << "listed " << roster.Translate(id, source, &listing, &nowhere, kArchiveListType) << "\n";
    const char* text = nullptr;
    int32 count = 0;
    for (; listing.FindString(kArchiveEntryField, count, &text) == B_OK; count++)
        out << "entry " << text << "\n";
    if (listing.FindString(kArchiveNamesField, &text) == B_OK)
        out << "names " << text << "\n";
    if (listing.FindString(kArchiveErrorField, &text) == B_OK)
        out << "error " << text << "\n";
    int32 cause = 0;
    if (listing.FindInt32(kArchiveCauseField, &cause) == B_OK)
        out << "cause " << cause << "\n";
    // One past the last, too: that index has no place.
    for (int32 index = 0; index <= std::min(count, kLocatedEntries); index++) {
        BMessage request;
        request.AddInt32(kArchiveTargetField, index);
        request.AddBool(kArchiveLocateField, true);
        BMallocIO destination;
        source->Seek(0, SEEK_SET);
        out << "locate " << index << ": "
            << roster.Translate(id, source, &request, &destination, kArchiveExtractType);
        int64 start = 0;
        int64 length = 0;
        if (request.FindInt64(kArchiveDataStartField, &start) == B_OK &&
            request.FindInt64(kArchiveDataLengthField, &length) == B_OK)
            out << " at " << start << " for " << length;
        out << "\n";
    }
    return out.str();
}

// Who reads the zip's directory: the translator's own reader, or libzip.
std::string reader_of(BPositionIO* source) {
    source->Seek(0, SEEK_SET);
    TZipDirectorySession session{FileIdentity()};
    return session.Check(source) == B_OK ? "reader" : "libzip";
}

class ZipDirectoryTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        gFolder = std::make_unique<ScopedTempFolder>();
        FILE* pipe = popen(("python3 " + std::string(ZIP_FIXTURES) + " " + gFolder->path()).c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char name[256];
        char reader[16];
        while (fscanf(pipe, "%255s %15s", name, reader) == 2)
            gExpected[name] = reader;
        ASSERT_EQ(pclose(pipe), 0);
    }
    static void TearDownTestSuite() { gFolder.reset(); }

    static inline std::unique_ptr<ScopedTempFolder> gFolder;
    static inline std::map<std::string, std::string> gExpected;
};

TEST_F(ZipDirectoryTest, EveryZipGetsTheAnswersLibzipGave) {
    ASSERT_GT(gExpected.size(), 30u);
    for (const auto& [name, reader] : gExpected) {
        SCOPED_TRACE(name);
        const std::string path = *gFolder / name;
        BFile file(path.c_str(), B_READ_ONLY);
        ASSERT_EQ(file.InitCheck(), B_OK);
        EXPECT_EQ(reader_of(&file), reader);
        // Each image is asked twice: once fresh, once from what it kept of the first requests.
        const std::string libzip = answers(libzips(), &file);
        EXPECT_EQ(answers(ours(), &file), libzip);
        EXPECT_EQ(answers(ours(), &file), libzip);
        ours().ReleaseTranslatorState();
        libzips().ReleaseTranslatorState();
    }
}

// Every byte of a small zip's central directory and end record, made 0 and 0xFF in turn: the reader
// takes what libzip takes and answers as it did, and never reads outside the bytes it was given
// (ASan watches). In memory, so that no session outlives its bytes.
TEST_F(ZipDirectoryTest, DamageAnywhereInTheDirectoryAnswersAsLibzipDid) {
    const std::string plain = read_file(*gFolder / "python.zip");
    const size_t first = plain.find("PK\x01\x02");
    ASSERT_NE(first, std::string::npos);
    int taken = 0;
    for (size_t at = first; at < plain.size(); at++) {
        for (const char value : {'\0', '\xFF'}) {
            if (plain[at] == value)
                continue;
            std::string bytes = plain;
            bytes[at] = value;
            SCOPED_TRACE(testing::Message() << "byte " << at << " made " << int(uint8(value)));
            BMemoryIO source(bytes.data(), bytes.size());
            taken += reader_of(&source) == "reader";
            ASSERT_EQ(answers(ours(), &source), answers(libzips(), &source));
        }
    }
    // Most bytes (names, times, sizes, CRCs) leave a sound directory that the reader reads itself.
    EXPECT_GT(taken, 100);
}

// Cut anywhere from its end records back into its data: whatever is left is read as libzip read it.
TEST_F(ZipDirectoryTest, ZipsCutShortAnswerAsLibzipDid) {
    const std::string plain = read_file(*gFolder / "python_comment.zip");
    for (size_t length = 0; length <= plain.size(); length++) {
        SCOPED_TRACE(testing::Message() << "cut to " << length);
        BMemoryIO source(plain.data(), length);
        ASSERT_EQ(answers(ours(), &source), answers(libzips(), &source));
    }
}

// A session checks its zip once however often it lists it, and each listing hands every name over;
// a sink's refusal or a stop ends a listing with B_CANCELED.
TEST_F(ZipDirectoryTest, ASessionChecksOnceAndEveryListingHandsEveryNameOver) {
    const std::string path = *gFolder / "python_zip64_count.zip";
    BFile file(path.c_str(), B_READ_ONLY);
    FileIdentity identity;
    ASSERT_TRUE(file_identity(&file, 0, &identity));
    TZipDirectorySession session(identity);
    ASSERT_EQ(session.Check(&file), B_OK);
    struct TCounting : TNameSet::TSink {
        int32 names = 0;
        std::string last;
        status_t TakeVerdict(const std::string&) override { return B_OK; }
        status_t TakeName(const std::string& utf8) override {
            names++;
            last = utf8;
            return B_OK;
        }
    } sink;
    for (int pass = 0; pass < 2; pass++) {
        sink.names = 0;
        ASSERT_EQ(session.List(&file, nullptr, &sink, nullptr), B_OK);
        EXPECT_EQ(sink.names, 65536 + 10);
        EXPECT_EQ(sink.last, "d65/065545.wav");
    }
    EXPECT_EQ(session.PassCount(), 1);
    // A sink that refuses ends the listing with its status.
    struct TRefusing : TNameSet::TSink {
        status_t TakeVerdict(const std::string&) override { return B_OK; }
        status_t TakeName(const std::string&) override { return B_CANCELED; }
    } refusing;
    EXPECT_EQ(session.List(&file, nullptr, &refusing, nullptr), B_CANCELED);
    EXPECT_EQ(session.List(
                  &file, [] { return true; }, &sink, nullptr),
              B_CANCELED);
}

// A zip whose directory is no longer the one its check read (written since, under the same identity)
// fails as changed, after the entries read before the difference.
TEST_F(ZipDirectoryTest, ADirectoryChangedSinceItsCheckFailsAsChanged) {
    TZipDirectorySession session{FileIdentity()};
    BFile checked((*gFolder / "python.zip").c_str(), B_READ_ONLY);
    ASSERT_EQ(session.Check(&checked), B_OK);
    BFile changed((*gFolder / "count_too_high.zip").c_str(), B_READ_ONLY);
    TGatheredNames names;
    TArchiveFailure failure;
    EXPECT_EQ(session.List(&changed, nullptr, &names, &failure), B_BAD_DATA);
    EXPECT_EQ(names.names.size(), 4u);
    EXPECT_EQ(failure.cause, kCauseArchiveChanged);
}

} // namespace
