/*
 * Tests the archive translator from outside, by loading its image into a BTranslatorRoster and
 * asking it to recognize, list and extract. A typical test writes a small archive with libarchive,
 * offers its bytes as a stream, and goes through the fixture's Capability, List and Extract.
 * Listing and extracting are both Translate calls that differ in the output type asked for; a
 * BMessage carries the target index in and the entry names out. Further tests cover damaged input,
 * a missing target, refused writes and several threads sharing one roster.
 */
#include <tests/support/ScopedTempFolder.h>
#include <tests/translators/archive/archive_fixtures.h>

#include <plugin/api/archive_protocol.h>
#include <translators/common/archive_formats.h>

#include <app/Message.h>
#include <storage/File.h>
#include <translation/TranslatorRoster.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace fs = std::filesystem;

namespace {

// googletest builds a new fixture object for each test, so the roster, the translator id and the
// temporary folder are not shared between tests.
class ArchiveTranslatorTest : public ::testing::Test {
protected:
    // An ASSERT that fails here keeps the test body from running, so no test works with an id that
    // was never set.
    void SetUp() override { ASSERT_EQ(B_OK, roster.AddTranslatorImage(ARCHIVE_TRANSLATOR_IMAGE, &id)); }

    // The capability the translator reports for wantType, or -1 when it declines.
    float Capability(BPositionIO* source, uint32 wantType) {
        // Starts as null so that the delete[] below is harmless when GetTranslators fails without
        // setting it.
        translator_info* info = nullptr;
        int32 count = 0;
        float capability = -1;
        // The roster holds just the one image, so a count other than 1 is treated like a refusal
        // and gives -1.
        if (roster.GetTranslators(source, nullptr, &info, &count, 0, nullptr, wantType) == B_OK && count == 1)
            capability = info[0].capability;
        delete[] info;
        return capability;
    }

    // Translates to the list type and reads the names back from ioExtension, where each entry is
    // one more string under the same field; the loop ends at the first index without one. The
    // destination refuses writes, so a listing that tried to write output would meet an error.
    // names is replaced on failure too, with whatever the message holds.
    status_t List(BPositionIO* source, std::vector<std::string>* names) {
        BMessage ioExtension;
        RefusingIO nowhere;
        // Tests call List and Extract again and again on one stream, so each call starts from the
        // beginning wherever the last one stopped.
        source->Seek(0, SEEK_SET);
        status_t status = roster.Translate(id, source, &ioExtension, &nowhere, kArchiveListType);
        names->clear();
        const char* name = nullptr;
        for (int32 i = 0; ioExtension.FindString(kArchiveEntryField, i, &name) == B_OK; i++)
            names->emplace_back(name);
        return status;
    }

    // Passes the entry's index in the message and collects the output in memory. bytes is
    // overwritten even when the call fails, so it means something only together with the status.
    status_t Extract(BPositionIO* source, int32 index, std::string* bytes) {
        BMessage ioExtension;
        ioExtension.AddInt32(kArchiveTargetField, index);
        StringIO out;
        source->Seek(0, SEEK_SET);
        status_t status = roster.Translate(id, source, &ioExtension, &out, kArchiveExtractType);
        *bytes = out.Bytes();
        return status;
    }

    // Uses EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that returns
    // a value.
    std::vector<std::string> ListFile(const fs::path& path) {
        ChunkyIO source(read_file(path));
        std::vector<std::string> names;
        EXPECT_EQ(B_OK, List(&source, &names)) << path;
        return names;
    }

    BTranslatorRoster roster;
    translator_id id = 0;
    ScopedTempFolder folder;
};

// 153600 bytes that do not compress. Has to stay above kAlbum and kFlat, which copy it: objects in
// one source file are initialized from top to bottom.
const std::string kBig = noise(150 * 1024, 7);

// One entry for each shape that matters: a folder, a short file, a file of many buffers, an empty
// file, and a file whose folder "cd2/" has no entry of its own.
const std::vector<FixtureEntry> kAlbum = {
    {"album/", "", true},
    {"album/01 intro.wav", "RIFF intro", false},
    {"album/02 long.flac", kBig, false},
    {"notes.txt", "", false},
    {"cd2/03 outro.ogg", "OggS outro", false},
};

// ar holds neither folders nor paths.
const std::vector<FixtureEntry> kFlat = {
    {"01 intro.wav", "RIFF intro", false},
    {"02 long.flac", kBig, false},
    {"notes.txt", "", false},
};

struct FormatCase {
    const char* label;
    const char* format;
    const char* filter;
    bool keepsOrder; // the writer stores entries in the order given (7z, xar and ISO 9660 regroup them)
    const std::vector<FixtureEntry>* entries = &kAlbum;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.label;
}

class ArchiveFormatTest : public ArchiveTranslatorTest, public ::testing::WithParamInterface<FormatCase> {};

// Runs once per row of the table below. Each index that List gives is fed back to Extract, which
// checks that both count entries the same way.
TEST_P(ArchiveFormatTest, ListsInArchiveOrderAndExtractsEveryEntry) {
    const FormatCase& c = GetParam();
    fs::path path = fs::path(folder.path()) / c.label;
    const std::vector<FixtureEntry>& entries = *c.entries;
    ASSERT_EQ("", write_archive(path, c.format, c.filter, entries));

    // Reads come back in pieces of 1 to 13 bytes, so the translator must cope with short reads in
    // the middle of headers and data.
    ChunkyIO source(read_file(path));
    EXPECT_GT(Capability(&source, kArchiveListType), 0.0f);
    EXPECT_GT(Capability(&source, kArchiveExtractType), 0.0f);

    std::vector<std::string> names;
    ASSERT_EQ(B_OK, List(&source, &names));
    std::vector<std::string> expected;
    for (const FixtureEntry& e : entries)
        expected.push_back(e.name);
    // Archive order is the order libarchive itself reads; writers that keep the given order show it.
    EXPECT_EQ(reference_names(path), names);
    if (c.keepsOrder) {
        EXPECT_EQ(expected, names);
    } else {
        // Only presence is checked here; the comparison with reference_names above has already
        // fixed the order and the number of names.
        for (const std::string& name : expected)
            EXPECT_NE(names.end(), std::find(names.begin(), names.end(), name)) << name;
    }

    for (size_t i = 0; i < names.size(); i++) {
        // Looked up by name because position says nothing in formats that regroup. A listed name
        // without a fixture, such as a folder the writer added, must extract to nothing.
        auto fixture = std::find_if(entries.begin(), entries.end(),
                                    [&](const FixtureEntry& e) { return e.name == names[i]; });
        std::string bytes;
        ASSERT_EQ(B_OK, Extract(&source, int32(i), &bytes)) << names[i];
        // Comparing inside EXPECT_TRUE keeps a mismatch in the 150 KiB entry from printing both
        // byte strings; the name is enough.
        EXPECT_TRUE((fixture == entries.end() ? std::string() : fixture->data) == bytes) << names[i];
    }

    // One past the last entry must give exactly B_BAD_INDEX, while for -1 any error will do.
    std::string bytes;
    EXPECT_EQ(B_BAD_INDEX, Extract(&source, int32(names.size()), &bytes));
    EXPECT_NE(B_OK, Extract(&source, -1, &bytes));
}

// The label becomes part of the test name, where googletest allows only letters, digits and
// underscores: hence "tar_gz" and not "tar.gz". It is also the archive's file name, so labels must
// differ.
INSTANTIATE_TEST_SUITE_P(
    Formats, ArchiveFormatTest,
    ::testing::Values(FormatCase{"zip", "zip", "", true}, FormatCase{"7z", "7zip", "", false},
                      FormatCase{"tar_gz", "pax", "gzip", true}, FormatCase{"tar_xz", "pax", "xz", true},
                      FormatCase{"tar_zst", "gnutar", "zstd", true}, FormatCase{"cpio", "newc", "", true},
                      FormatCase{"iso", "iso9660", "", false}, FormatCase{"xar", "xar", "", false},
                      FormatCase{"ar", "arbsd", "", true, &kFlat}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.label; });

TEST_F(ArchiveTranslatorTest, OrdinaryFilesGetNoCapabilityAfterALookAtTheirFirstBytes) {
    // The length 16 is given because the literal contains zero bytes, at which a plain conversion
    // to std::string would stop.
    std::string wav = std::string("RIFF\x24\x10\0\0WAVEfmt ", 16) + noise(64 * 1024, 3);
    struct Case {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"wav", wav},
        {"empty", ""},
        {"text", "just some words\n"},
        {"gzip magic, no gzip", std::string("\x1F\x8B", 2) + noise(600, 4)},
        {"bzip2 magic, no bzip2", "BZh9 not really"},
    };
    for (const Case& c : cases) {
        ChunkyIO source(c.bytes);
        EXPECT_EQ(-1, Capability(&source, kArchiveExtractType)) << c.label;
        EXPECT_EQ(-1, Capability(&source, kArchiveListType)) << c.label;
        std::vector<std::string> names;
        EXPECT_NE(B_OK, List(&source, &names)) << c.label;
    }

    // A first look is a header and the ISO 9660 identifier, nothing more.
    ChunkyIO source(wav);
    // A new stream, as BytesRead adds up over a stream's whole life and this must measure a single
    // Capability call. Of the 65552 bytes in wav, at most 517 may be read.
    EXPECT_EQ(-1, Capability(&source, kArchiveExtractType));
    EXPECT_LE(source.BytesRead(), 512u + 5u);

    // An archive offered for any other output type is declined as well.
    fs::path zip = fs::path(folder.path()) / "a.zip";
    ASSERT_EQ("", write_archive(zip, "zip", "", {{"a.txt", "a"}}));
    ChunkyIO archive(read_file(zip));
    EXPECT_EQ(-1, Capability(&archive, 'BMP '));
}

// The formats the image advertises are the rows of the table it sniffs with, in order.
TEST_F(ArchiveTranslatorTest, AdvertisesExactlyTheFormatsItSniffs) {
    const translation_format* formats = nullptr;
    int32 count = 0;
    ASSERT_EQ(B_OK, roster.GetInputFormats(id, &formats, &count));
    std::vector<std::string> advertised;
    for (int32 i = 0; i < count; i++)
        advertised.emplace_back(formats[i].MIME);
    std::vector<std::string> table;
    for (const ArchiveFormat& format : archive_formats())
        table.emplace_back(format.mime);
    // Compares whole vectors, so a format that is missing, extra or out of order fails the test.
    EXPECT_EQ(table, advertised);
}

// The raw format stores only the data, so the name "data" given to the writer is lost and the
// entry can be named only from the file: "tone.wav.gz" gives "tone.wav", and "compressed", with no
// suffix to strip, stays as it is.
TEST_F(ArchiveTranslatorTest, SingleCompressedFileIsOneEntryNamedAfterTheFile) {
    const std::string tone = "RIFF tone " + noise(70 * 1024, 9);
    struct Case {
        const char* file;
        const char* filter;
        const char* entry;
    } cases[] = {
        {"tone.wav.gz", "gzip", "tone.wav"},  {"tone.wav.bz2", "bzip2", "tone.wav"},
        {"tone.wav.xz", "xz", "tone.wav"},    {"tone.wav.zst", "zstd", "tone.wav"},
        {"tone.wav.lz4", "lz4", "tone.wav"},  {"tone.wav.lzma", "lzma", "tone.wav"},
        {"compressed", "gzip", "compressed"},
    };
    for (const Case& c : cases) {
        fs::path path = fs::path(folder.path()) / c.file;
        ASSERT_EQ("", write_archive(path, "raw", c.filter, {{"data", tone}})) << c.file;
        // A BFile and not a ChunkyIO, because the name has to come from the path and a ChunkyIO
        // has none.
        BFile file(path.c_str(), B_READ_ONLY);
        ASSERT_EQ(B_OK, file.InitCheck());
        EXPECT_GT(Capability(&file, kArchiveExtractType), 0.0f) << c.file;
        std::vector<std::string> names;
        ASSERT_EQ(B_OK, List(&file, &names)) << c.file;
        EXPECT_EQ(std::vector<std::string>{c.entry}, names) << c.file;
        std::string bytes;
        ASSERT_EQ(B_OK, Extract(&file, 0, &bytes)) << c.file;
        EXPECT_TRUE(bytes == tone) << c.file;
        EXPECT_EQ(B_BAD_INDEX, Extract(&file, 1, &bytes)) << c.file;
    }
}

TEST_F(ArchiveTranslatorTest, SingleCompressedStreamWithoutAFileNameUsesTheGzipHeader) {
    fs::path path = fs::path(folder.path()) / "x.gz";
    ASSERT_EQ("", write_archive(path, "raw", "gzip", {{"data", "hello"}}));
    std::string plain = read_file(path);
    // The same stream with the header's FNAME field set.
    std::string named = plain;
    // Byte 3 of a gzip header holds the flags, and 0x08 announces a file name. With no other
    // optional field set, the name belongs right after the 10 fixed bytes.
    named[3] = char(named[3] | 0x08);
    // The length 10 covers the nine letters of "song.flac" and the zero that ends the name.
    // Without that zero the compressed data would be read as more of the name.
    named.insert(10, std::string("song.flac\0", 10));

    struct Case {
        std::string bytes;
        const char* entry;
    } cases[] = {{plain, "data"}, {named, "song.flac"}};
    // A ChunkyIO has no path, so the header's name is used if there is one, and "data" if not.
    for (const Case& c : cases) {
        ChunkyIO source(c.bytes);
        std::vector<std::string> names;
        ASSERT_EQ(B_OK, List(&source, &names));
        EXPECT_EQ(std::vector<std::string>{c.entry}, names);
        std::string bytes;
        ASSERT_EQ(B_OK, Extract(&source, 0, &bytes));
        EXPECT_EQ("hello", bytes);
    }
}

TEST_F(ArchiveTranslatorTest, MarkedNamesComeOutAsUtf8) {
    // Names the archive marks as UTF-8 are kept as they are.
    fs::path marked = fs::path(folder.path()) / "marked.zip";
    ASSERT_EQ("", write_archive(marked, "zip", "", {{"日本/ünï.wav", "u"}}, "hdrcharset=UTF-8", true));
    EXPECT_EQ(std::vector<std::string>{"日本/ünï.wav"}, ListFile(marked));

    // 7z stores its names as UTF-16: they come out as UTF-8 whatever the process locale.
    fs::path sevenZip = fs::path(folder.path()) / "names.7z";
    ASSERT_EQ("", write_archive(sevenZip, "7zip", "", {{"日本/ünï.wav", "u"}}, nullptr, true));
    EXPECT_EQ(std::vector<std::string>{"日本/ünï.wav"}, ListFile(sevenZip));
}

TEST_F(ArchiveTranslatorTest, DamagedArchivesFailExtractionRatherThanGiveShortFiles) {
    // A stored zip entry with one byte flipped: its CRC no longer matches.
    fs::path zip = fs::path(folder.path()) / "stored.zip";
    const std::string payload = "PAYLOAD-" + std::string(4000, 'x') + "-END";
    // Stored without compression, the payload lies in the zip byte for byte, so its marker can be
    // found in the file.
    ASSERT_EQ("", write_archive(zip, "zip", "", {{"good.txt", "fine"}, {"bad.txt", payload}},
                                "zip:compression=store"));
    std::string bytes = read_file(zip);
    size_t at = bytes.find("PAYLOAD-");
    ASSERT_NE(std::string::npos, at);
    // Falls in the run of x after the 8-byte marker and turns one "x" into "y". The sizes stay
    // right, so only the CRC can give the damage away.
    bytes[at + 100] ^= 0x01;
    ChunkyIO corrupted(bytes);
    std::string out;
    // Damage in one entry must not spoil another: the first still extracts whole.
    EXPECT_EQ(B_OK, Extract(&corrupted, 0, &out));
    EXPECT_EQ("fine", out);
    EXPECT_NE(B_OK, Extract(&corrupted, 1, &out));

    // A tar.gz cut in the middle of its last entry.
    fs::path tgz = fs::path(folder.path()) / "cut.tar.gz";
    ASSERT_EQ("", write_archive(tgz, "pax", "gzip", {{"a.txt", "first"}, {"b.bin", noise(100 * 1024, 5)}}));
    std::string whole = read_file(tgz);
    // The first entry is tiny and the second is 100 KiB of noise that gzip cannot shrink, so a cut
    // at two thirds surely falls inside the second.
    ChunkyIO truncated(whole.substr(0, whole.size() * 2 / 3));
    EXPECT_EQ(B_OK, Extract(&truncated, 0, &out));
    EXPECT_EQ("first", out);
    EXPECT_NE(B_OK, Extract(&truncated, 1, &out));
    std::vector<std::string> names;
    // Listing has to walk the whole tar, so it meets the cut as well and must report it, not pass
    // off a partial list as complete.
    EXPECT_NE(B_OK, List(&truncated, &names));

    // A zip cut inside its second entry, before the central directory.
    fs::path deflated = fs::path(folder.path()) / "cut.zip";
    ASSERT_EQ("", write_archive(deflated, "zip", "", {{"a.txt", "first"}, {"b.bin", noise(100 * 1024, 6)}}));
    std::string zipBytes = read_file(deflated);
    ChunkyIO cutZip(zipBytes.substr(0, zipBytes.size() / 2));
    EXPECT_NE(B_OK, Extract(&cutZip, 1, &out));
}

TEST_F(ArchiveTranslatorTest, ExtractionNeedsATargetAndAWritableDestination) {
    fs::path zip = fs::path(folder.path()) / "a.zip";
    ASSERT_EQ("", write_archive(zip, "zip", "", {{"a.txt", "content"}}));
    ChunkyIO source(read_file(zip));

    // Calls the roster directly, because the Extract helper would add the target itself.
    BMessage noTarget;
    StringIO out;
    EXPECT_EQ(B_BAD_VALUE, roster.Translate(id, &source, &noTarget, &out, kArchiveExtractType));

    BMessage target;
    target.AddInt32(kArchiveTargetField, 0);
    // With a valid target the only obstacle left is the destination, so the error must come from
    // the refused write.
    RefusingIO refusing;
    source.Seek(0, SEEK_SET);
    EXPECT_NE(B_OK, roster.Translate(id, &source, &target, &refusing, kArchiveExtractType));
}

TEST_F(ArchiveTranslatorTest, ServesSeveralThreadsAtOnce) {
    // Listing threads of the add-on call the translator side by side.
    fs::path zip = fs::path(folder.path()) / "shared.zip";
    // The first name starts with a byte that cannot start a UTF-8 character, so it goes into the
    // zip as raw bytes, not as UTF-8 text.
    ASSERT_EQ("", write_archive(zip, "zip", "", {{"\x83\x65.wav", "one"}, {"b.wav", noise(80 * 1024, 2)}}));
    fs::path tgz = fs::path(folder.path()) / "shared.tar.gz";
    ASSERT_EQ("", write_archive(tgz, "pax", "gzip", {{"a.wav", "one"}, {"b.wav", noise(80 * 1024, 2)}}));
    const std::string zipBytes = read_file(zip);
    const std::string tgzBytes = read_file(tgz);

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        // Takes t by value because the loop changes it while threads run; the rest is shared by
        // reference. Odd threads read the zip, even ones the tar.gz, so both kinds are open at
        // once.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; round++) {
                // Each round has its own stream, and so its own position, over bytes that no
                // thread changes. The roster and id are what the threads truly share.
                BMemoryIO source(t % 2 ? zipBytes.data() : tgzBytes.data(),
                                 t % 2 ? zipBytes.size() : tgzBytes.size());
                std::vector<std::string> names;
                std::string bytes;
                // noise gives the same bytes for the same size and seed, so the expected data can
                // be made again here.
                if (List(&source, &names) != B_OK || names.size() != 2 ||
                    Extract(&source, 1, &bytes) != B_OK || bytes != noise(80 * 1024, 2))
                    failures++;
            }
        });
    }
    // Joins before the counter is read and before the locals that the threads refer to are
    // destroyed.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
}

} // namespace
