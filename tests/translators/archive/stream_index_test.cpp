// Random access into a tar.gz or tar.bz2 through the index its walk records: entries reached in any
// order, beyond what the session keeps, must be byte-identical to what bsdtar extracts, and reaching
// one must cost about one spacing (one bzip2 block) of decoding, not a pass from the start.

#include <tests/support/ScopedTempFolder.h>
#include <tests/translators/archive/archive_fixtures.h>

#include <translators/archive/TArchiveReader.h>
#include <translators/archive/TArchiveSession.h>
#include <translators/archive/TStreamIndex.h>

#include <storage/File.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>

namespace fs = std::filesystem;

namespace {

std::string shell_quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

constexpr uint64 kSpacing = 64 * 1024;

// A compressor as users run it on a tar, and the most a request may read beyond its entry: a spacing
// either side and the inflater's buffer; for bzip2 (100 kB blocks at -1), the block before and the
// one the entry ends in, and the reader's buffer.
struct Compressor {
    const char* label;
    const char* command;
    size_t perRequest;
    // Where a flipped byte fails the check that only a whole walk makes: gzip's trailer CRC, a bzip2
    // block's CRC (bytes from the end, or 0 for the middle).
    size_t flipFromEnd;
};

void PrintTo(const Compressor& c, std::ostream* out) {
    *out << c.label;
}

class StreamIndexTest : public ::testing::TestWithParam<Compressor> {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        files = fs::path(folder.path()) / "album";
        fs::create_directories(files / "disc 2");
        // Noise that spans many points, text that compresses (long back references across points),
        // an empty file, and names long enough for GNU tar's extra name headers.
        for (int i = 0; i < 24; i++) {
            std::string name = (i % 3 == 0 ? "disc 2/" : "") + std::to_string(100 + i) + ".wav";
            std::string data = i % 4 == 1 ? std::string(size_t(30000 + i * 7000), char('a' + i))
                                          : noise(size_t(i == 5 ? 0 : 20000 + i * 9000), uint32(i));
            write_file(files / name, data);
        }
        write_file(files / (std::string(150, 'n') + ".flac"), noise(123457, 99));
    }

    // GNU tar in folder order, piped through the compressor, as users make them.
    fs::path MakeTar(const std::string& name) {
        fs::path path = fs::path(folder.path()) / name;
        std::string command =
            "tar cf - -C " + shell_quoted(files) + " . | " + GetParam().command + " > " + shell_quoted(path);
        EXPECT_EQ(0, std::system(command.c_str()));
        return path;
    }

    // Walks the archive as the listing does, recording the index; the stored paths in order.
    std::shared_ptr<TStreamIndex> Walk(const fs::path& path, std::vector<std::string>* stored) {
        auto index = std::make_shared<TStreamIndex>(kSpacing);
        BFile source(path.c_str(), B_READ_ONLY);
        TArchiveReader reader;
        EXPECT_EQ(B_OK, reader.Open(&source, nullptr, index.get()));
        EXPECT_TRUE(reader.Decodes());
        status_t status;
        while ((status = reader.NextEntry()) == B_OK) {
            index->AddEntry(reader.HeaderOffset(), reader.StoredName());
            stored->push_back(reader.StoredPath());
        }
        // The walk's end reads the stream to its end and checks it.
        EXPECT_EQ(B_ENTRY_NOT_FOUND, status) << reader.Failure().Text();
        EXPECT_FALSE(index->Failed());
        return index;
    }

    // Extracts every entry of order through session and compares it with bsdtar's bytes.
    // The archive as bsdtar unpacks it, once.
    fs::path Unpacked(const fs::path& path) {
        fs::path into = fs::path(path.string() + ".bsdtar");
        if (!fs::exists(into)) {
            fs::create_directories(into);
            std::string command = "bsdtar -xf " + shell_quoted(path) + " -C " + shell_quoted(into);
            EXPECT_EQ(0, std::system(command.c_str()));
        }
        return into;
    }

    void ExpectLikeBsdtar(TArchiveSession* session, const fs::path& path,
                          const std::vector<std::string>& stored, const std::vector<int32>& order,
                          std::atomic<size_t>* read) {
        for (int32 index : order) {
            CountingFile source(path, read);
            StringIO out;
            TArchiveFailure failure;
            ASSERT_EQ(B_OK, session->Extract(&source, index, &out, &failure))
                << stored[size_t(index)] << failure.Text();
            if (stored[size_t(index)].ends_with('/'))
                continue;
            ASSERT_TRUE(read_file(Unpacked(path) / stored[size_t(index)]) == out.Bytes())
                << stored[size_t(index)];
        }
    }

    ScopedTempFolder folder;
    fs::path files;
};

} // namespace

// Nothing kept (a budget of 0, as for an archive far beyond it): every entry, in a shuffled order and
// backwards, comes from the nearest point before it.
TEST_P(StreamIndexTest, EntriesOutOfOrderAreBitExactAndCostOneSpacingEach) {
    fs::path path = MakeTar("album.tar.x");
    std::vector<std::string> stored;
    std::shared_ptr<TStreamIndex> index = Walk(path, &stored);
    ASSERT_GT(index->PointCount(), size_t(10));
    FileIdentity identity;
    TArchiveSession session(identity, 0);
    session.SetIndex(index);

    std::vector<int32> order(stored.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = int32(i);
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    std::vector<int32> backwards(order.size());
    for (size_t i = 0; i < order.size(); i++)
        backwards[i] = int32(order.size() - 1 - i);
    std::atomic<size_t> read{0};
    ExpectLikeBsdtar(&session, path, stored, order, &read);
    ExpectLikeBsdtar(&session, path, stored, backwards, &read);
    EXPECT_EQ(0, session.OpenCount());
    EXPECT_GT(session.JumpCount(), int32(stored.size()));
    // From the start each time, this would be about the archive's size per request.
    size_t requests = 2 * stored.size();
    EXPECT_LT(read.load(), size_t(fs::file_size(path)) + requests * GetParam().perRequest);
    EXPECT_LT(requests * GetParam().perRequest, requests * size_t(fs::file_size(path)) / 4)
        << "the archive is too small to tell a jump from a pass";
}

// A tar split over two gzip members or bzip2 streams, as appending (or pbzip2) makes: points and
// entries in the second, and reading on across the boundary from a point in the first.
TEST_P(StreamIndexTest, ConcatenatedStreamsAreOneStream) {
    fs::path tar = fs::path(folder.path()) / "album.tar";
    ASSERT_EQ(0, std::system(("tar cf " + shell_quoted(tar) + " -C " + shell_quoted(files) + " .").c_str()));
    fs::path path = fs::path(folder.path()) / "album.tar.gz";
    size_t half = size_t(fs::file_size(tar)) / 2 + 77;
    ASSERT_EQ(0, std::system(("head -c " + std::to_string(half) + " " + shell_quoted(tar) + " | gzip -c > " +
                              shell_quoted(path) + " && tail -c +" + std::to_string(half + 1) + " " +
                              shell_quoted(tar) + " | gzip -c >> " + shell_quoted(path))
                                 .c_str()));
    std::vector<std::string> stored;
    std::shared_ptr<TStreamIndex> index = Walk(path, &stored);
    FileIdentity identity;
    TArchiveSession session(identity, 0);
    session.SetIndex(index);
    std::vector<int32> backwards;
    for (int32 i = int32(stored.size()) - 1; i >= 0; i--)
        backwards.push_back(i);
    std::atomic<size_t> read{0};
    ExpectLikeBsdtar(&session, path, stored, backwards, &read);
    // Every entry in order, each reached by reading on from the one before, across the boundary.
    std::vector<int32> inOrder(backwards.rbegin(), backwards.rend());
    ExpectLikeBsdtar(&session, path, stored, inOrder, &read);
}

// An index that does not belong to the file (another archive's, with entries elsewhere) is noticed
// at the first entry it leads to; the session drops it and walks from the start instead.
TEST_P(StreamIndexTest, AnIndexOfAnotherArchiveIsDropped) {
    fs::path path = MakeTar("album.tar.x");
    std::vector<std::string> stored;
    Walk(path, &stored);
    write_file(files / "000 first.wav", noise(300000, 5));
    fs::path other = MakeTar("other.tar.x");
    std::vector<std::string> otherStored;
    std::shared_ptr<TStreamIndex> wrong = Walk(other, &otherStored);
    FileIdentity identity;
    TArchiveSession session(identity, 0);
    session.SetIndex(wrong);
    std::atomic<size_t> read{0};
    int32 last = int32(stored.size()) - 1;
    ExpectLikeBsdtar(&session, path, stored, {last, 2, last - 1}, &read);
    EXPECT_GE(session.OpenCount(), 1);
}

// A damaged stream makes no index, and says how it is damaged.
TEST_P(StreamIndexTest, TruncatedOrCorruptStreamsFailTheWalk) {
    fs::path path = MakeTar("album.tar.x");
    std::string bytes = read_file(path);
    struct Case {
        const char* label;
        std::string bytes;
    };
    std::string flipped = bytes;
    size_t flip = GetParam().flipFromEnd;
    flipped[flip != 0 ? flipped.size() - flip : flipped.size() / 2] ^= 0x55;
    for (const Case& c :
         {Case{"truncated", bytes.substr(0, bytes.size() * 2 / 3)}, Case{"bad crc", flipped}}) {
        fs::path damaged = fs::path(folder.path()) / (std::string(c.label) + ".tar.x");
        write_file(damaged, c.bytes);
        auto index = std::make_shared<TStreamIndex>(kSpacing);
        BFile source(damaged.c_str(), B_READ_ONLY);
        TArchiveReader reader;
        ASSERT_EQ(B_OK, reader.Open(&source, nullptr, index.get())) << c.label;
        status_t status;
        // An entry whose header the damage reaches fails alone; the walk then ends at the damage.
        while ((status = reader.NextEntry()) == B_OK || status == B_BAD_DATA) {
        }
        EXPECT_EQ(B_ILLEGAL_DATA, status) << c.label;
        EXPECT_NE(std::string::npos,
                  reader.Failure().Text().find(c.label == std::string("truncated") ? "truncated" : "damaged"))
            << c.label << ": " << reader.Failure().Text();
    }
}

// xz writes blocks only when asked to (threads, or a block size); 100 KiB blocks give a small fixture
// many of them.
INSTANTIATE_TEST_SUITE_P(Compressors, StreamIndexTest,
                         ::testing::Values(Compressor{"gzip", "gzip -c", 2 * kSpacing + 64 * 1024, 6},
                                           Compressor{"bzip2", "bzip2 -1 -c", 256 * 1024 + 2 * 110 * 1024, 0},
                                           Compressor{"xz_blocks", "xz -c --block-size=100KiB",
                                                      64 * 1024 + 2 * 110 * 1024, 0}),
                         [](const ::testing::TestParamInfo<Compressor>& info) { return info.param.label; });
