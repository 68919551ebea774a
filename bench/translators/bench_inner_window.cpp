// An archive stored (not compressed) inside a zip, read two ways in the same run, through the
// translators the add-on would choose:
//
//   extract, then read:  the inner archive extracted to a file, as the add-on reads a compressed one,
//                        then listed and its tracks extracted from that file
//   in place:            the inner archive's bytes read where they lie in the outer zip, through a
//                        window of the outer file (as the add-on reads a stored one), then listed and
//                        its tracks extracted from there
//
// for a box set's first track (what a listener waits for) and for all of a disc's tracks. The ratio is
// in place / extract then read: below 1 the window pays. The fixtures are an Info-ZIP zip -0 box set
// holding a zip -0 disc and a 7z -mx0 disc of ten tracks of noise each.
//
// Usage: bench_inner_window [--quick]   (--quick: 2 MiB tracks instead of 32 MiB)

#include <tests/support/ScopedTempFolder.h>
#include <tests/support/best_archive_translator.h>

#include <plugin/api/archive_protocol.h>

#include <app/Message.h>
#include <storage/File.h>
#include <support/DataIO.h>
#include <translation/TranslatorRoster.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
    fprintf(stderr, "bench_inner_window: %s\n", what.c_str());
    exit(1);
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0)
        fail("failed: " + command);
}

// The part [start, start + size) of a file, as a stream of its own.
class TWindowIO : public BPositionIO {
public:
    TWindowIO(const fs::path& path, off_t start, off_t size)
        : fFile(path.c_str(), B_READ_ONLY), fStart(start), fSize(size) {}

    ssize_t ReadAt(off_t position, void* buffer, size_t size) override {
        if (position < 0)
            return B_BAD_VALUE;
        if (position >= fSize)
            return 0;
        return fFile.ReadAt(fStart + position, buffer,
                            size_t(std::min<off_t>(off_t(size), fSize - position)));
    }
    ssize_t WriteAt(off_t, const void*, size_t) override { return B_NOT_ALLOWED; }
    off_t Seek(off_t position, uint32 mode) override {
        const off_t base = mode == SEEK_CUR ? fPosition : mode == SEEK_END ? fSize : 0;
        if (base + position < 0)
            return B_BAD_VALUE;
        return fPosition = base + position;
    }
    off_t Position() const override { return fPosition; }
    status_t GetSize(off_t* size) const override {
        *size = fSize;
        return B_OK;
    }

private:
    BFile fFile;
    off_t fStart;
    off_t fSize;
    off_t fPosition = 0;
};

class RefusingIO : public BMallocIO {
public:
    ssize_t WriteAt(off_t, const void*, size_t) override { return B_NO_INIT; }
};

uint32 le(const std::string& bytes, size_t at, int width) {
    uint32 value = 0;
    for (int i = width - 1; i >= 0; i--)
        value = value << 8 | uint8(bytes[at + size_t(i)]);
    return value;
}

// Where the stored entry `name` of the zip at `path` has its data, read from its central directory.
std::pair<off_t, off_t> stored_entry(const fs::path& path, const std::string& name) {
    std::ifstream in(path, std::ios::binary);
    const std::string zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t end = zip.rfind("PK\x05\x06");
    if (end == std::string::npos)
        fail("no end record in " + path.string());
    size_t at = le(zip, end + 16, 4);
    for (uint32 i = 0, count = le(zip, end + 10, 2); i < count; i++) {
        const uint32 nameLength = le(zip, at + 28, 2);
        if (zip.compare(at + 46, nameLength, name) == 0) {
            if (le(zip, at + 10, 2) != 0)
                fail(name + " is not stored");
            const size_t local = le(zip, at + 42, 4);
            const off_t data = off_t(local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2));
            return {data, off_t(le(zip, at + 20, 4))};
        }
        at += 46 + nameLength + le(zip, at + 30, 2) + le(zip, at + 32, 2);
    }
    fail(name + " is not in " + path.string());
}

class Bench {
public:
    explicit Bench(bool quick) : fTrackBytes((quick ? size_t(2) : size_t(32)) << 20) {
        if (fRoster.AddTranslatorImage(ARCHIVE_TRANSLATOR_IMAGE) != B_OK ||
            fRoster.AddTranslatorImage(ZIP_TRANSLATOR_IMAGE) != B_OK)
            fail("cannot load the translators");
    }

    fs::path Path(const std::string& name) const { return fs::path(fFolder.path()) / name; }

    void MakeBoxSet() {
        fs::create_directories(Path("disc"));
        std::minstd_rand random(7);
        for (int track = 1; track <= kTracks; track++) {
            std::string data(fTrackBytes, '\0');
            for (char& c : data)
                c = char(random());
            std::ofstream(Path("disc") / ("Track " + std::to_string(10 + track) + ".wav"), std::ios::binary)
                << data;
        }
        const std::string folder = "'" + Path("").string() + "'";
        run("cd " + folder +
            "/disc && zip -q -0 ../CD1.zip *.wav && 7z a -bd -mx0 ../CD2.7z *.wav >/dev/null");
        run("cd " + folder + " && zip -q -0 'Box Set.zip' CD1.zip CD2.7z");
    }

    // Lists `source` and extracts its first `tracks` entries, each into a new file, as the add-on asks.
    void ReadTracks(const std::function<std::unique_ptr<BPositionIO>()>& open, int tracks) {
        {
            std::unique_ptr<BPositionIO> source = open();
            BMessage ioExtension;
            RefusingIO nowhere;
            if (fRoster.Translate(best_archive_translator(fRoster, source.get()), source.get(), &ioExtension,
                                  &nowhere, kArchiveListType) != B_OK)
                fail("listing failed");
        }
        for (int32 index = 0; index < tracks; index++) {
            std::unique_ptr<BPositionIO> source = open();
            BFile out(Path("track").c_str(), B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE);
            BMessage ioExtension;
            ioExtension.AddInt32(kArchiveTargetField, index);
            if (fRoster.Translate(best_archive_translator(fRoster, source.get()), source.get(), &ioExtension,
                                  &out, kArchiveExtractType) != B_OK)
                fail("extracting entry " + std::to_string(index) + " failed");
        }
        fs::remove(Path("track"));
    }

    // The inner archive extracted from the box set into a file first, as the work folder holds it.
    double ExtractThenRead(const std::string& inner, int32 index, int tracks) {
        return Time([&] {
            {
                BFile box(Path("Box Set.zip").c_str(), B_READ_ONLY);
                BFile out(Path("extracted").c_str(), B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE);
                BMessage ioExtension;
                ioExtension.AddInt32(kArchiveTargetField, index);
                if (fRoster.Translate(best_archive_translator(fRoster, &box), &box, &ioExtension, &out,
                                      kArchiveExtractType) != B_OK)
                    fail("extracting " + inner + " failed");
            }
            ReadTracks([&] { return std::make_unique<BFile>(Path("extracted").c_str(), B_READ_ONLY); },
                       tracks);
            fs::remove(Path("extracted"));
        });
    }

    double InPlace(const std::string& inner, int tracks) {
        const auto [start, size] = stored_entry(Path("Box Set.zip"), inner);
        return Time([&, start = start, size = size] {
            ReadTracks([&] { return std::make_unique<TWindowIO>(Path("Box Set.zip"), start, size); }, tracks);
        });
    }

    void Compare(const std::string& inner, int32 index) {
        for (int tracks : {1, kTracks}) {
            const double extracted = ExtractThenRead(inner, index, tracks);
            const double inPlace = InPlace(inner, tracks);
            printf("%-8s %-28s extract, then read %7.3f s   in place %7.3f s   ratio %5.2f\n", inner.c_str(),
                   tracks == 1 ? "list + first track" : "list + all ten tracks", extracted, inPlace,
                   inPlace / extracted);
        }
    }

private:
    static constexpr int kTracks = 10;

    // The best of three runs, so that one disturbed run does not decide.
    static double Time(const std::function<void()>& work) {
        double best = 1e9;
        for (int i = 0; i < 3; i++) {
            const Clock::time_point start = Clock::now();
            work();
            best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        }
        return best;
    }

    size_t fTrackBytes;
    ScopedTempFolder fFolder;
    BTranslatorRoster fRoster;
};

} // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && strcmp(argv[1], "--quick") == 0;
    Bench bench(quick);
    bench.MakeBoxSet();
    printf("A stored disc of ten %s tracks inside a stored box set zip (ratio: in place / extract, then "
           "read)\n",
           quick ? "2 MiB" : "32 MiB");
    bench.Compare("CD1.zip", 0);
    bench.Compare("CD2.7z", 1);
    return 0;
}
