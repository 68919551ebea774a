#include <tests/support/ScopedTempFolder.h>
#include <tests/translators/archive/archive_fixtures.h>
#include <translators/archive/TArchiveReader.h>
#include <translators/archive/TArchiveSession.h>
#include <translators/archive/TStreamIndex.h>
#include <translators/archive/entry_names.h>
#include <translators/common/archive_sniff.h>

#include <storage/File.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string bytes(const char* text, size_t length) {
    return std::string(text, length);
}

// A header of kSniffHeaderSize bytes with magic at offset.
std::string header_with(const std::string& magic, size_t offset = 0) {
    std::string h(kSniffHeaderSize, '\0');
    h.replace(offset, magic.size(), magic);
    return h;
}

TEST(ArchiveSniffTest, KnowsArchivesAndCompressedStreamsAndNothingElse) {
    std::string lha = header_with(bytes("\x25\x00-lh5-", 7));
    lha[20] = 2; // header level
    struct Case {
        const char* label;
        std::string header;
        SniffKind kind;
    } cases[] = {
        {"zip", header_with("PK\x03\x04"), SniffKind::kArchive},
        {"empty zip", header_with("PK\x05\x06"), SniffKind::kArchive},
        {"7z", header_with(bytes("7z\xBC\xAF\x27\x1C", 6)), SniffKind::kArchive},
        {"rar 4", header_with(bytes("Rar!\x1A\x07\x00", 7)), SniffKind::kArchive},
        {"rar 5", header_with(bytes("Rar!\x1A\x07\x01\x00", 8)), SniffKind::kArchive},
        {"lha", lha, SniffKind::kArchive},
        {"cab", header_with(bytes("MSCF\0\0\0\0", 8)), SniffKind::kArchive},
        {"xar", header_with("xar!"), SniffKind::kArchive},
        {"ar", header_with("!<arch>\n"), SniffKind::kArchive},
        {"cpio newc", header_with("070701"), SniffKind::kArchive},
        {"cpio binary", header_with("\xC7\x71"), SniffKind::kArchive},
        {"ustar", header_with("ustar", 257), SniffKind::kArchive},
        {"gzip", header_with("\x1F\x8B\x08"), SniffKind::kCompressed},
        {"bzip2", header_with("BZh91AY&SY"), SniffKind::kCompressed},
        {"xz",
         header_with(bytes("\xFD"
                           "7zXZ\0",
                           6)),
         SniffKind::kCompressed},
        {"zstd", header_with("\x28\xB5\x2F\xFD"), SniffKind::kCompressed},
        {"lz4", header_with("\x04\x22\x4D\x18"), SniffKind::kCompressed},
        {"lzma", header_with(bytes("\x5D\x00\x00\x80\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 13)),
         SniffKind::kCompressed},
        // Audio files above all must cost nothing more.
        {"wav", header_with("RIFF\x24\x08\x00\x00WAVEfmt "), SniffKind::kNone},
        {"flac", header_with("fLaC\x00\x00\x00\x22"), SniffKind::kNone},
        {"ogg", header_with("OggS\x00\x02"), SniffKind::kNone},
        {"mp3 with ID3", header_with("ID3\x04\x00"), SniffKind::kNone},
        {"mp3 frame", header_with("\xFF\xFB\x90\x64"), SniffKind::kNone},
        {"aiff",
         header_with("FORM\x00\x00\x10\x00"
                     "AIFF"),
         SniffKind::kNone},
        {"lha magic at the wrong place", header_with("-lh5-"), SniffKind::kNone},
        {"zeros", header_with(""), SniffKind::kNone},
        {"text", header_with("Hello, world\n"), SniffKind::kNone},
    };
    for (const Case& c : cases) {
        SniffResult result = sniff_header(reinterpret_cast<const uint8*>(c.header.data()), c.header.size());
        EXPECT_EQ(c.kind, result.kind) << c.label;
    }
    // A header shorter than the magic is no match.
    EXPECT_EQ(SniffKind::kNone, sniff_header(reinterpret_cast<const uint8*>("PK\x03"), 3).kind);
    EXPECT_EQ(LegacyCharset::kCp437,
              sniff_header(reinterpret_cast<const uint8*>("PK\x03\x04"), 4).format->legacyCharset);
}

TEST(ArchiveSniffTest, FindsAnIsoImageByItsVolumeDescriptor) {
    std::string image(kIsoMagicOffset + 2048, '\0');
    BMemoryIO plain(image.data(), image.size());
    EXPECT_EQ(SniffKind::kNone, sniff_archive(&plain, 0).kind);
    image.replace(kIsoMagicOffset, 5, "CD001");
    BMemoryIO iso(image.data(), image.size());
    EXPECT_EQ(SniffKind::kArchive, sniff_archive(&iso, 0).kind);
}

// Each magic of the table finds its own row: a row that an earlier, looser magic shadowed would never
// be advertised truthfully nor named right.
TEST(ArchiveSniffTest, EveryMagicOfTheFormatTableFindsItsOwnFormat) {
    for (const ArchiveFormat& format : archive_formats()) {
        for (const ArchiveMagic& magic : format.magics) {
            if (magic.bytes.empty())
                continue;
            std::string image(std::max<size_t>(kSniffHeaderSize, magic.offset + magic.bytes.size()), '\x01');
            image.replace(magic.offset, magic.bytes.size(), magic.bytes);
            BMemoryIO source(image.data(), image.size());
            SniffResult found = sniff_archive(&source, 0);
            EXPECT_EQ(&format, found.format) << format.mime << " at " << magic.offset;
            EXPECT_EQ(format.kind, found.kind) << format.mime;
        }
        // A single compressed file is named by stripping its suffix, so every stream format has one.
        if (format.kind == SniffKind::kCompressed) {
            EXPECT_FALSE(format.suffixes[0].empty()) << format.mime;
        }
    }
}

TEST(EntryNamesTest, OneConverterServesManyNamesWithoutCarryingStateOver) {
    vornak::TTextConverter converter;
    std::string out = "untouched";
    struct Step {
        const char* charset;
        std::string text;
        bool ok;
        const char* utf8; // nullptr: out keeps what it had
    } steps[] = {
        // Left in the two-byte mode of JIS, then refused halfway in it: neither may bleed into the next.
        {"ISO-2022-JP", "\x1B$B%F", true, "テ"},
        {"ISO-2022-JP", bytes("\x1B$B%F\x80", 6), false, nullptr},
        {"ISO-2022-JP", "AB", true, "AB"},
        {"CP932", "\x83", false, nullptr}, // a lead byte without its trail
        {"CP932", "\x83\x65", true, "テ"},
        {"NO-SUCH-CHARSET", "AB", false, nullptr},
        {"NO-SUCH-CHARSET", "AB", false, nullptr},
        {"CP437", "caf\x82", true, "café"},
    };
    std::string expected = out;
    for (const Step& step : steps) {
        EXPECT_EQ(step.ok, converter.Convert(step.charset, step.text, &out))
            << step.charset << " " << step.text;
        if (step.utf8 != nullptr)
            expected = step.utf8;
        EXPECT_EQ(expected, out) << step.charset << " " << step.text;
    }
}

TEST(EntryNamesTest, NamesTheEntryOfASingleCompressedFile) {
    const uint8 plainGzip[] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
    const uint8 namedGzip[] = {0x1F, 0x8B, 8,   0x08, 0,   0,    0,   0,   0, 3,
                               'd',  'i',  'r', '/',  's', 0xF6, '.', 'w', 0};
    struct Case {
        const char* path;
        const uint8* header;
        size_t size;
        const char* name;
    } cases[] = {
        {"/music/tone.wav.gz", plainGzip, sizeof(plainGzip), "tone.wav"},
        {"/music/tone.wav.lzma", plainGzip, sizeof(plainGzip), "tone.wav"},
        {"/music/tone.wav.gz", namedGzip, sizeof(namedGzip), "tone.wav"},
        // Without a usable file name the gzip header's name counts, never with its folders.
        {"", namedGzip, sizeof(namedGzip), "sö.w"},
        {"/music/noext", namedGzip, sizeof(namedGzip), "sö.w"},
        {"/music/noext", plainGzip, sizeof(plainGzip), "noext"},
        {"", plainGzip, sizeof(plainGzip), "data"},
        // The header's name runs past what was read: not used.
        {"", namedGzip, 14, "data"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, single_entry_name(c.path, c.header, c.size)) << c.path << " " << c.size;
}

// Each layer of compression multiplies what a few bytes unpack to (three layers of gzip take a tar of
// two million entries down to 1.5 KiB), so only one is read; wrappers that do not expand are fine.
TEST(ArchiveReaderTest, ReadsOneLayerOfCompressionOnly) {
    ScopedTempFolder folder;
    std::filesystem::path tar = fs::path(folder.path()) / "a.tar";
    ASSERT_EQ("", write_archive(tar, "pax", "", {{"a.wav", "RIFF"}}));
    struct Case {
        std::vector<const char*> filters; // applied in order, innermost first
        status_t open;
    } cases[] = {
        {{}, B_OK},
        {{"gzip"}, B_OK},
        {{"zstd"}, B_OK},
        {{"uuencode", "gzip"}, B_OK},
        {{"gzip", "gzip"}, B_ILLEGAL_DATA},
        {{"xz", "bzip2"}, B_ILLEGAL_DATA},
        {{"gzip", "gzip", "gzip"}, B_ILLEGAL_DATA},
    };
    for (const Case& c : cases) {
        std::string bytes = read_file(tar);
        std::string label = "tar";
        for (const char* filter : c.filters) {
            std::filesystem::path layer = fs::path(folder.path()) / "layer";
            ASSERT_EQ("", write_archive(layer, "raw", filter, {{"data", bytes}})) << filter;
            bytes = read_file(layer);
            label = label + "." + filter;
        }
        BMemoryIO source(bytes.data(), bytes.size());
        TArchiveReader reader;
        ASSERT_EQ(c.open, reader.Open(&source)) << label;
        if (c.open == B_OK) {
            ASSERT_EQ(B_OK, reader.NextEntry()) << label;
            EXPECT_EQ("a.wav", reader.EntryName()) << label;
        }
    }
}

TEST(ArchiveReaderTest, AnArchiveOverTheEntryLimitCountsAsDamaged) {
    ScopedTempFolder folder;
    std::filesystem::path tar = fs::path(folder.path()) / "five.tar";
    ASSERT_EQ("",
              write_archive(tar, "ustar", "", {{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"5", "e"}}));
    std::string bytes = read_file(tar);
    for (int32 limit : {5, 3}) {
        BMemoryIO source(bytes.data(), bytes.size());
        TArchiveReader reader;
        reader.SetEntryLimit(limit);
        ASSERT_EQ(B_OK, reader.Open(&source));
        for (int32 i = 0; i < limit; i++)
            ASSERT_EQ(B_OK, reader.NextEntry()) << limit << " " << i;
        // At the limit the walk ends as damaged, unless the archive ends there anyway; it stays ended.
        status_t end = limit == 5 ? status_t(B_ENTRY_NOT_FOUND) : status_t(B_ILLEGAL_DATA);
        EXPECT_EQ(end, reader.NextEntry()) << limit;
        EXPECT_NE(B_OK, reader.NextEntry()) << limit;
    }
}

// What a session keeps of the entries it reads past stays within its budget: an entry bigger than
// the budget is not kept, and the oldest kept entry goes to make room. Whatever is not kept costs a
// reopen; every answer stays bit-exact.
TEST(ArchiveSessionBudgetTest, KeepsWhatFitsAndReopensForTheRest) {
    ScopedTempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    struct Case {
        const char* label;
        std::vector<size_t> sizes;
        off_t budget;
        // Asked for after the last entry, and the opens counted after each.
        std::vector<std::pair<int32, int32>> then;
    } cases[] = {
        {"bigger than the budget", {10000, 300000, 10000, 0}, 100000, {{0, 1}, {2, 1}, {1, 2}, {0, 2}}},
        {"the oldest goes first", {10000, 10000, 10000, 10000}, 25000, {{2, 1}, {1, 1}, {0, 2}}},
    };
    for (const Case& c : cases) {
        std::vector<FixtureEntry> entries;
        for (size_t i = 0; i < c.sizes.size(); i++)
            entries.push_back({"e" + std::to_string(i), noise(c.sizes[i], uint32(i)), false});
        fs::path path = fs::path(folder.path()) / "a.tar.gz";
        ASSERT_EQ("", write_archive(path, "pax", "gzip", entries));
        TArchiveSession session(FileIdentity{}, c.budget);
        auto extract = [&](int32 index) {
            BFile source(path.c_str(), B_READ_ONLY);
            BMallocIO out;
            TArchiveFailure failure;
            EXPECT_EQ(B_OK, session.Extract(&source, index, &out, &failure)) << c.label << " " << index;
            EXPECT_EQ(entries[size_t(index)].data,
                      std::string(static_cast<const char*>(out.Buffer()), out.BufferLength()))
                << c.label << " " << index;
        };
        extract(int32(entries.size()) - 1);
        EXPECT_EQ(1, session.OpenCount()) << c.label;
        for (auto [index, opens] : c.then) {
            extract(index);
            EXPECT_EQ(opens, session.OpenCount()) << c.label << " after " << index;
        }
    }
}

} // namespace

// Our inflater reads the gzip members' headers itself. gzip writes only a name, but the format has an
// extra field, a comment and a header CRC as well: a second member with all of them is read on, and a
// header that is wrong, or cut, fails the walk with zlib's words. The first member is large enough to
// be inflated ahead on a thread by a walk that records an index, so the second is met there; so are
// the many empty members that may follow it.
TEST(ArchiveReaderTest, GzipMemberHeadersAreReadWithEveryFieldAndAFaultyOneIsTold) {
    ScopedTempFolder folder;
    const fs::path tar = fs::path(folder.path()) / "album.tar";
    std::vector<FixtureEntry> entries;
    for (int i = 0; i < 8; i++)
        entries.push_back({"track" + std::to_string(i) + ".wav", noise(90000, uint32(i))});
    ASSERT_EQ("", write_archive(tar, "ustar", "", entries));
    const char* script = R"(
import gzip, struct, sys, zlib
tar = open(sys.argv[1], 'rb').read()
half = len(tar) // 2 + 777
second = tar[half:]
deflate = zlib.compressobj(6, zlib.DEFLATED, -15)
body = deflate.compress(second) + deflate.flush()
trailer = struct.pack('<II', zlib.crc32(second), len(second))
def member(method=8, flags=0x1E, good_crc=True):
    header = bytes([0x1F, 0x8B, method, flags]) + struct.pack('<I', 0) + bytes([0, 3])
    header += struct.pack('<H', 6) + b'AB' + struct.pack('<H', 2) + b'hi'
    header += b'second half\0' + b'made by hand\0'
    crc = zlib.crc32(header) & 0xFFFF
    header += struct.pack('<H', crc if good_crc else crc ^ 1)
    return header + body + trailer
first = gzip.compress(tar[:half], 6)
cases = {'whole': member(), 'bad header crc': member(good_crc=False),
         'reserved flag': member(flags=0x3E), 'other method': member(method=7),
         'empty members': member() + gzip.compress(b'') * 500}
for name, data in cases.items():
    open(sys.argv[2] + '/' + name + '.tar.gz', 'wb').write(first + data)
open(sys.argv[2] + '/cut.tar.gz', 'wb').write(first + member()[:30])
)";
    const fs::path maker = fs::path(folder.path()) / "make.py";
    write_file(maker, script);
    const std::string command =
        "python3 \"" + maker.string() + "\" \"" + tar.string() + "\" \"" + std::string(folder.path()) + "\"";
    ASSERT_EQ(0, std::system(command.c_str()));
    struct Case {
        const char* name;
        const char* failure; // "" for a walk that ends whole
    } cases[] = {
        {"whole", ""},
        // More members than the inflater keeps ends of unseen, each of no data.
        {"empty members", ""},
        {"bad header crc", "damaged gzip stream: header crc mismatch"},
        {"reserved flag", "damaged gzip stream: unknown header flags set"},
        {"other method", "damaged gzip stream: unknown compression method"},
        {"cut", "truncated gzip stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = fs::path(folder.path()) / (std::string(c.name) + ".tar.gz");
        ASSERT_GT(fs::file_size(path), size_t(256 * 1024));
        BFile source(path.c_str(), B_READ_ONLY);
        // A walk that records an index, as a listing's does: that one inflates ahead on a thread.
        TStreamIndex index;
        TArchiveReader reader;
        ASSERT_EQ(B_OK, reader.Open(&source, nullptr, &index));
        std::vector<std::string> names;
        status_t status;
        while ((status = reader.NextEntry()) == B_OK || status == B_BAD_DATA)
            names.push_back(reader.EntryName());
        if (c.failure[0] == '\0') {
            EXPECT_EQ(B_ENTRY_NOT_FOUND, status) << reader.Failure().Text();
            EXPECT_EQ(entries.size(), names.size());
        } else {
            EXPECT_EQ(B_ILLEGAL_DATA, status);
            EXPECT_NE(std::string::npos, reader.Failure().Text().find(c.failure)) << reader.Failure().Text();
            // Every entry that lies whole in the first member is listed before the failure.
            EXPECT_GE(names.size(), entries.size() / 2 - 1);
        }
    }
}
