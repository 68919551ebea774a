// Archives as people get them: encrypted by Info-ZIP's and 7-Zip's own tools, and cut into volume
// sets (RAR parts, 7-Zip's byte splits, zip's spanned sets). The requests go out as the add-on makes
// them: the password and the further volumes as ioExtension fields, to the translator the add-on
// would choose, and to each translator that reads the format.

#include <tests/support/ScopedTempFolder.h>
#include <tests/support/best_archive_translator.h>
#include <tests/support/rar4_volumes.h>
#include <tests/translators/archive/archive_fixtures.h>

#include <plugin/api/archive_protocol.h>

#include <app/Message.h>
#include <storage/File.h>
#include <translation/TranslatorRoster.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Which translators a request goes to: the add-on's choice, or one translator alone.
enum class Via { kBest, kArchiveOnly, kZipOnly };

const char* via_name(Via via) {
    switch (via) {
    case Via::kBest:
        return "best";
    case Via::kArchiveOnly:
        return "libarchive";
    case Via::kZipOnly:
        return "libzip";
    }
    return "";
}

struct Reply {
    status_t status = B_ERROR;
    std::vector<std::string> names;
    std::string bytes;
    std::string error;
};

class ProtectedSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        ASSERT_EQ(B_OK, both.AddTranslatorImage(ARCHIVE_TRANSLATOR_IMAGE));
        ASSERT_EQ(B_OK, both.AddTranslatorImage(ZIP_TRANSLATOR_IMAGE));
        ASSERT_EQ(B_OK, archiveOnly.AddTranslatorImage(ARCHIVE_TRANSLATOR_IMAGE));
        ASSERT_EQ(B_OK, zipOnly.AddTranslatorImage(ZIP_TRANSLATOR_IMAGE));
        write_file(Path("01 intro.wav"), kIntro);
        write_file(Path("02 long.flac"), kLong);
    }
    void TearDown() override {
        both.ReleaseTranslatorState();
        archiveOnly.ReleaseTranslatorState();
        zipOnly.ReleaseTranslatorState();
    }

    fs::path Path(const std::string& name) const { return fs::path(folder.path()) / name; }

    void Run(const std::string& command) {
        ASSERT_EQ(0, std::system(("cd '" + folder.path() + "' && " + command + " >/dev/null 2>&1").c_str()))
            << command;
    }

    BTranslatorRoster& RosterFor(Via via) {
        return via == Via::kBest ? both : via == Via::kArchiveOnly ? archiveOnly : zipOnly;
    }

    // The fields the add-on adds to every request: the volumes after the first, the password.
    static void AddFields(BMessage* ioExtension, const std::vector<std::string>& further, const char* next,
                          const char* password) {
        for (const std::string& volume : further)
            ioExtension->AddString(kArchiveVolumeField, volume.c_str());
        if (next != nullptr)
            ioExtension->AddString(kArchiveNextVolumeField, next);
        if (password != nullptr)
            ioExtension->AddString(kArchivePasswordField, password);
    }

    Reply Request(Via via, const fs::path& first, uint32 type, int32 index = 0,
                  const char* password = nullptr, const std::vector<std::string>& further = {},
                  const char* next = nullptr) {
        Reply reply;
        BTranslatorRoster& roster = RosterFor(via);
        BFile source(first.c_str(), B_READ_ONLY);
        BMessage fields;
        AddFields(&fields, further, next, nullptr);
        // Identified with the volumes, as the add-on's FindTreater does.
        const translator_id id = best_archive_translator(roster, &source, &fields);
        if (id == 0) {
            reply.status = B_NO_TRANSLATOR;
            return reply;
        }
        BMessage ioExtension;
        AddFields(&ioExtension, further, next, password);
        StringIO out;
        if (type == kArchiveExtractType)
            ioExtension.AddInt32(kArchiveTargetField, index);
        reply.status = roster.Translate(id, &source, &ioExtension, &out, type);
        const char* text = nullptr;
        for (int32 i = 0; ioExtension.FindString(kArchiveEntryField, i, &text) == B_OK; i++)
            reply.names.emplace_back(text);
        if (ioExtension.FindString(kArchiveErrorField, &text) == B_OK)
            reply.error = text;
        reply.bytes = out.Bytes();
        return reply;
    }

    // The volumes after the first of a set, as paths.
    std::vector<std::string> Further(const std::vector<std::string>& names) {
        std::vector<std::string> paths;
        for (size_t i = 1; i < names.size(); i++)
            paths.push_back(Path(names[i]).string());
        return paths;
    }

    const std::string kIntro = noise(3000, 1);
    const std::string kLong = noise(150 * 1024, 2);
    ScopedTempFolder folder;
    BTranslatorRoster both;
    BTranslatorRoster archiveOnly;
    BTranslatorRoster zipOnly;
};

std::string cause(const std::string& error) {
    return std::string(failure_cause(error));
}

// Zip encryption as Info-ZIP writes it (traditional PKWARE) and as 7-Zip writes it (WinZip AES), read
// by each translator that can: no password, a wrong one and the right one are three different answers.
TEST_F(ProtectedSetTest, EncryptedZipsTellAMissingFromAWrongPasswordAndDecryptWithTheRightOne) {
    Run("zip -q -P 'sesame' trad.zip '01 intro.wav' '02 long.flac'");
    Run("7z a -tzip -psesame -mem=AES256 aes.zip '01 intro.wav' '02 long.flac'");
    struct Case {
        const char* archive;
        Via via;
    } cases[] = {
        {"trad.zip", Via::kBest}, {"trad.zip", Via::kZipOnly},    {"trad.zip", Via::kArchiveOnly},
        {"aes.zip", Via::kBest},  {"aes.zip", Via::kArchiveOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " via " + via_name(c.via));
        Reply listed = Request(c.via, Path(c.archive), kArchiveListType);
        ASSERT_EQ(B_OK, listed.status) << listed.error;
        EXPECT_EQ((std::vector<std::string>{"01 intro.wav", "02 long.flac"}), listed.names);
        for (int32 index : {1, 0}) {
            Reply none = Request(c.via, Path(c.archive), kArchiveExtractType, index);
            EXPECT_NE(B_OK, none.status);
            EXPECT_EQ(kReasonEncrypted, cause(none.error)) << none.error;
            Reply wrong = Request(c.via, Path(c.archive), kArchiveExtractType, index, "open barley");
            EXPECT_NE(B_OK, wrong.status);
            EXPECT_EQ(kReasonWrongPassword, cause(wrong.error)) << wrong.error;
            Reply right = Request(c.via, Path(c.archive), kArchiveExtractType, index, "sesame");
            ASSERT_EQ(B_OK, right.status) << right.error;
            EXPECT_EQ(index == 0 ? kIntro : kLong, right.bytes);
        }
    }
}

// This libzip checks the CRC that WinZip AES of the second kind leaves 0, and would fail every entry:
// the zip translator leaves such zips to libarchive.
TEST_F(ProtectedSetTest, ZipsOfTheSecondAesKindGoToLibarchive) {
    Run("7z a -tzip -psesame -mem=AES128 aes.zip '02 long.flac'");
    EXPECT_EQ(B_NO_TRANSLATOR, Request(Via::kZipOnly, Path("aes.zip"), kArchiveListType).status);
}

// 7-Zip's AES, on the data or on the headers too: libarchive cannot decrypt it, and the listing says
// so once for the whole archive instead of every entry failing on its own.
TEST_F(ProtectedSetTest, SevenZipEncryptionFailsTheListingOnceWithItsCause) {
    Run("7z a -psesame data.7z '01 intro.wav' '02 long.flac'");
    Run("7z a -psesame -mhe=on headers.7z '01 intro.wav' '02 long.flac'");
    for (const char* archive : {"data.7z", "headers.7z"}) {
        SCOPED_TRACE(archive);
        for (const char* password : {static_cast<const char*>(nullptr), "sesame"}) {
            Reply listed = Request(Via::kBest, Path(archive), kArchiveListType, 0, password);
            EXPECT_NE(B_OK, listed.status);
            EXPECT_TRUE(listed.names.empty());
            EXPECT_EQ("encrypted: 7z encryption is not supported here", listed.error);
        }
    }
}

struct SetCase {
    const char* label;
    // Made in the folder of the files by a tool, or by the RAR writer when null.
    const char* command;
    // The set's volumes, first first (the RAR writer's say themselves).
    std::vector<std::string> volumes;
    rar4::Naming naming = rar4::Naming::kParts;
    int digits = 1;
};

const SetCase kSets[] = {
    {"rar parts", nullptr, {}},
    {"rar part01", nullptr, {}, rar4::Naming::kParts, 2},
    {"rar old names", nullptr, {}, rar4::Naming::kOldStyle},
    {"7z split",
     "7z a -mx0 -v40k set.7z '01 intro.wav' '02 long.flac'",
     {"set.7z.001", "set.7z.002", "set.7z.003", "set.7z.004"}},
    {"zip split",
     "7z a -tzip -mx0 -v40k set.zip '01 intro.wav' '02 long.flac'",
     {"set.zip.001", "set.zip.002", "set.zip.003", "set.zip.004"}},
    {"zip spanned",
     "zip -q -0 -s 64k set.zip '01 intro.wav' '02 long.flac'",
     {"set.z01", "set.z02", "set.zip"}},
};

// Every kind of set lists and extracts as one archive, through the add-on's choice of translator
// (libarchive for spanned zips, which libzip does not read) and through libarchive alone.
TEST_F(ProtectedSetTest, VolumeSetsReadAsOneArchive) {
    for (const SetCase& set : kSets) {
        SCOPED_TRACE(set.label);
        std::vector<std::string> volumes = set.volumes;
        if (set.command != nullptr) {
            Run(set.command);
        } else {
            for (const std::string& path : rar4::write_volumes(
                     folder.path(), "set", {{"01 intro.wav", kIntro}, {"02 long.flac", kLong}}, 40000,
                     set.naming, set.digits))
                volumes.push_back(fs::path(path).filename().string());
        }
        ASSERT_GE(volumes.size(), 3u);
        for (const std::string& volume : volumes)
            ASSERT_TRUE(fs::exists(Path(volume))) << volume;
        for (Via via : {Via::kBest, Via::kArchiveOnly}) {
            SCOPED_TRACE(via_name(via));
            Reply listed = Request(via, Path(volumes[0]), kArchiveListType, 0, nullptr, Further(volumes));
            ASSERT_EQ(B_OK, listed.status) << listed.error;
            EXPECT_EQ((std::vector<std::string>{"01 intro.wav", "02 long.flac"}), listed.names);
            EXPECT_EQ("", listed.error);
            for (int32 index : {1, 0}) {
                Reply entry =
                    Request(via, Path(volumes[0]), kArchiveExtractType, index, nullptr, Further(volumes));
                ASSERT_EQ(B_OK, entry.status) << entry.error;
                EXPECT_EQ(index == 0 ? kIntro : kLong, entry.bytes);
            }
        }
        for (const std::string& volume : volumes)
            fs::remove(Path(volume));
    }
}

// Info-ZIP does not cut a header at a volume's end: the volume ends short of it and the header starts
// the next. Such a set reads on past the short volume, to the entries after it.
TEST_F(ProtectedSetTest, ASpannedZipWhoseVolumeEndsShortOfAHeaderReadsOn) {
    // The first entry's size that leaves the second volume too little room for the next header
    // depends on the fields zip adds, so it is found; stored entries keep their sizes.
    for (size_t size = 127800; size <= 128000 && !fs::exists(Path("set.zip")); size += 10) {
        write_file(Path("00 pad.wav"), noise(size, 3));
        Run("zip -q -0 -s 64k set.zip '00 pad.wav' '01 intro.wav' '02 long.flac'");
        if (fs::file_size(Path("set.z02")) == 64 * 1024)
            Run("rm set.z0* set.zip");
    }
    const std::vector<std::string> volumes{"set.z01", "set.z02", "set.z03", "set.z04", "set.zip"};
    ASSERT_TRUE(fs::exists(Path("set.z04")));
    ASSERT_EQ(fs::file_size(Path("set.z01")), 64 * 1024);
    ASSERT_LT(fs::file_size(Path("set.z02")), 64 * 1024);
    for (Via via : {Via::kBest, Via::kArchiveOnly}) {
        SCOPED_TRACE(via_name(via));
        Reply listed = Request(via, Path(volumes[0]), kArchiveListType, 0, nullptr, Further(volumes));
        ASSERT_EQ(B_OK, listed.status) << listed.error;
        EXPECT_EQ((std::vector<std::string>{"00 pad.wav", "01 intro.wav", "02 long.flac"}), listed.names);
        Reply last = Request(via, Path(volumes[0]), kArchiveExtractType, 2, nullptr, Further(volumes));
        ASSERT_EQ(B_OK, last.status) << last.error;
        EXPECT_EQ(kLong, last.bytes);
    }
}

// A volume that is not there or was cut short is named, and what lies before it still plays.
TEST_F(ProtectedSetTest, AMissingOrShortVolumeIsNamedAndTheEntriesBeforeItPlay) {
    const std::string third = noise(20000, 3);
    std::vector<std::string> volumes = rar4::write_volumes(
        folder.path(), "set", {{"01 intro.wav", kIntro}, {"02 long.flac", kLong}, {"03 outro.ogg", third}},
        40000);
    ASSERT_EQ(5u, volumes.size());
    EXPECT_EQ(Path("set.part5.rar").string(), volumes.back());
    std::vector<std::string> further(volumes.begin() + 1, volumes.end());

    // The third volume gone: the add-on passes the volumes it found, and the name that would follow them.
    std::vector<std::string> twoOfThem(further.begin(), further.begin() + 1);
    Reply listed = Request(Via::kBest, volumes[0], kArchiveListType, 0, nullptr, twoOfThem, "set.part3.rar");
    ASSERT_EQ(B_OK, listed.status) << listed.error;
    ASSERT_FALSE(listed.names.empty());
    EXPECT_EQ("01 intro.wav", listed.names[0]);
    Reply first =
        Request(Via::kBest, volumes[0], kArchiveExtractType, 0, nullptr, twoOfThem, "set.part3.rar");
    ASSERT_EQ(B_OK, first.status) << first.error;
    EXPECT_EQ(kIntro, first.bytes);
    Reply spanning =
        Request(Via::kBest, volumes[0], kArchiveExtractType, 1, nullptr, twoOfThem, "set.part3.rar");
    EXPECT_NE(B_OK, spanning.status);
    EXPECT_EQ("missing volume: set.part3.rar", spanning.error);

    // The second volume cut short: reading on from it would read the third in the wrong place.
    std::string second = read_file(volumes[1]);
    write_file(volumes[1], second.substr(0, second.size() / 2));
    Reply cut = Request(Via::kBest, volumes[0], kArchiveExtractType, 1, nullptr, further, "set.part6.rar");
    EXPECT_NE(B_OK, cut.status);
    EXPECT_EQ("short volume: set.part2.rar", cut.error);
    Reply before = Request(Via::kBest, volumes[0], kArchiveExtractType, 0, nullptr, further, "set.part6.rar");
    ASSERT_EQ(B_OK, before.status) << before.error;
    EXPECT_EQ(kIntro, before.bytes);

    // A byte split without its last volume: the 7z headers are at the end, so nothing lists, but the
    // cause is the missing volume.
    Run("7z a -mx0 -v40k split.7z '01 intro.wav' '02 long.flac'");
    Reply split = Request(Via::kBest, Path("split.7z.001"), kArchiveListType, 0, nullptr,
                          {Path("split.7z.002").string(), Path("split.7z.003").string()}, "split.7z.004");
    EXPECT_NE(B_OK, split.status);
    EXPECT_EQ("missing volume: split.7z.004", split.error);
}

} // namespace
