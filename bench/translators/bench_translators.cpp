// The translators, driven as the add-on drives them (a fresh file stream per request, the translator
// of greatest 'ArcE' capability), against bsdtar and unzip on the same archives in the same run. Each
// figure is printed with its goal and whether it is met.
//
// Usage: bench_translators [--quick | --names]   (--quick: smaller archives, for a look while
// developing; --names: only the listing of 10,000-entry zips, by the charset of their names)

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

double seconds(const std::function<void()>& work) {
    Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of a few runs, so that one disturbed run does not decide.
double best_of(int runs, const std::function<void()>& work) {
    double best = 1e9;
    for (int i = 0; i < runs; i++)
        best = std::min(best, seconds(work));
    return best;
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        fprintf(stderr, "bench_translators: failed: %s\n", command.c_str());
        exit(1);
    }
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// A short 16-bit stereo WAV of noise, as incompressible as real audio.
void write_wav(const fs::path& path, size_t dataBytes, uint32 seed) {
    std::minstd_rand random(seed);
    std::string data(dataBytes, '\0');
    for (char& c : data)
        c = char(random());
    auto le32 = [](uint32 v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    std::string header = "RIFF" + le32(uint32(36 + dataBytes)) + "WAVEfmt " + le32(16) +
                         std::string("\x01\x00\x02\x00", 4) + le32(44100) + le32(44100 * 4) +
                         std::string("\x04\x00\x10\x00", 4) + "data" + le32(uint32(dataBytes));
    std::ofstream(path, std::ios::binary) << header << data;
}

class RefusingIO : public BMallocIO {
public:
    ssize_t WriteAt(off_t, const void*, size_t) override { return B_NO_INIT; }
};

class Bench {
public:
    explicit Bench(bool quick) : fQuick(quick) {
        if (fRoster.AddTranslatorImage(ARCHIVE_TRANSLATOR_IMAGE) != B_OK ||
            fRoster.AddTranslatorImage(ZIP_TRANSLATOR_IMAGE) != B_OK) {
            fprintf(stderr, "bench_translators: cannot load the translators\n");
            exit(1);
        }
    }

    fs::path Path(const std::string& name) const { return fs::path(fFolder.path()) / name; }

    translator_id Best(BPositionIO* source) { return best_archive_translator(fRoster, source); }

    int32 List(const fs::path& archive, std::vector<std::string>* names = nullptr) {
        BFile source(archive.c_str(), B_READ_ONLY);
        BMessage ioExtension;
        RefusingIO nowhere;
        if (fRoster.Translate(Best(&source), &source, &ioExtension, &nowhere, kArchiveListType) != B_OK)
            Fail("listing " + archive.string());
        int32 count = 0;
        type_code type;
        ioExtension.GetInfo(kArchiveEntryField, &type, &count);
        const char* name = nullptr;
        for (int32 i = 0; names != nullptr && ioExtension.FindString(kArchiveEntryField, i, &name) == B_OK;
             i++)
            names->emplace_back(name);
        return count;
    }

    // One request as the add-on makes it: the archive opened afresh, the entry into a new file.
    void Extract(const fs::path& archive, int32 index, const fs::path& out) {
        BFile source(archive.c_str(), B_READ_ONLY);
        BFile destination(out.c_str(), B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE);
        BMessage ioExtension;
        ioExtension.AddInt32(kArchiveTargetField, index);
        if (fRoster.Translate(Best(&source), &source, &ioExtension, &destination, kArchiveExtractType) !=
            B_OK)
            Fail("extracting entry " + std::to_string(index) + " of " + archive.string());
    }

    // Every entry, each into the same output folder, as playing the archive through does: in archive
    // order, or sorted by name as the player sorts (the tracks' numbers have equal widths).
    void ExtractAll(const fs::path& archive, const fs::path& into, bool sorted = false) {
        std::vector<std::string> names;
        int32 count = List(archive, &names);
        std::vector<int32> order;
        for (int32 i = 0; i < count; i++) {
            if (!names[size_t(i)].ends_with('/'))
                order.push_back(i);
        }
        if (sorted)
            std::stable_sort(order.begin(), order.end(),
                             [&](int32 a, int32 b) { return names[size_t(a)] < names[size_t(b)]; });
        fs::create_directories(into);
        for (int32 i : order)
            Extract(archive, i, into / std::to_string(i));
    }

    void Report(const char* what, double ours, double theirs, double goal) {
        double ratio = ours / theirs;
        printf("%-62s %7.3f s vs %7.3f s  ratio %5.2f  goal <= %.1f  %s\n", what, ours, theirs, ratio, goal,
               ratio <= goal ? "met" : "MISSED");
        fflush(stdout);
    }

    void Fail(const std::string& what) {
        fprintf(stderr, "bench_translators: %s failed\n", what.c_str());
        exit(1);
    }

    void Release() { fRoster.ReleaseTranslatorState(); }

    bool fQuick;
    ScopedTempFolder fFolder;
    BTranslatorRoster fRoster;
};

// Files of tracks in a folder of their own, named track0000.wav on.
fs::path make_tracks(Bench& bench, const std::string& name, int count, size_t bytes) {
    fs::path folder = bench.Path(name);
    fs::create_directories(folder);
    for (int i = 0; i < count; i++) {
        char file[32];
        snprintf(file, sizeof(file), "track%04d.wav", i);
        write_wav(folder / file, bytes, uint32(i + 1));
    }
    return folder;
}

void play_through(Bench& bench, const std::string& label, const fs::path& archive, double goal,
                  bool sorted = false) {
    int round = 0;
    double ours = best_of(3, [&] {
        bench.Release();
        fs::path out = bench.Path("ours-" + std::to_string(round++));
        bench.ExtractAll(archive, out, sorted);
        fs::remove_all(out);
    });
    double theirs = best_of(3, [&] {
        fs::path out = bench.Path("theirs-" + std::to_string(round++));
        fs::create_directories(out);
        run("bsdtar -xf " + quoted(archive) + " -C " + quoted(out));
        fs::remove_all(out);
    });
    bench.Report(label.c_str(), ours, theirs, goal);
}

// A zip of `count` stored entries whose names are the given raw bytes with a number, without the UTF-8
// flag, as a DOS or Windows tool writes it (host byte 0).
fs::path make_named_zip(Bench& bench, const std::string& name, const std::string& stem, int count) {
    fs::path path = bench.Path(name);
    std::string body;
    std::string central;
    auto le16 = [](uint32 v) { return std::string{char(v), char(v >> 8)}; };
    auto le32 = [](uint32 v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    for (int i = 0; i < count; i++) {
        char number[16];
        snprintf(number, sizeof(number), " %05d.wav", i);
        const std::string entry = stem + number;
        const uint32 offset = uint32(body.size());
        // Empty stored entries: CRC 0, sizes 0.
        body += le32(0x04034B50) + le16(10) + le16(0) + le16(0) + le32(0x21) + le32(0) + le32(0) + le32(0) +
                le16(uint32(entry.size())) + le16(0) + entry;
        central += le32(0x02014B50) + le16(0x0014) + le16(10) + le16(0) + le16(0) + le32(0x21) + le32(0) +
                   le32(0) + le32(0) + le16(uint32(entry.size())) + le16(0) + le16(0) + le16(0) + le16(0) +
                   le32(0x20) + le32(offset) + entry;
    }
    const std::string end = le32(0x06054B50) + le16(0) + le16(0) + le16(uint32(count)) + le16(uint32(count)) +
                            le32(uint32(central.size())) + le32(uint32(body.size())) + le16(0);
    std::ofstream(path, std::ios::binary) << body << central << end;
    return path;
}

// Listing 10,000-entry zips, by the charset their names need to be decided in: ASCII names skip the
// decision, legacy ones go through it once per archive.
void bench_names(Bench& bench) {
    printf("== listing zips of 10,000 entries by their names' charset (best of 15)\n");
    const struct {
        const char* label;
        const char* stem;
    } kinds[] = {
        {"ASCII names", "Artist - Album/Track"},
        {"CP866 names", "\x8A\xA8\xAD\xAE - \x8F\xA5\xE1\xAD\xEF/\x92\xE0\xA5\xAA"},
        {"Shift-JIS names", "\x89\xB9\x8A\x79/\x82\xB3\x82\xAD\x82\xE7"},
    };
    for (const auto& kind : kinds) {
        fs::path zip = make_named_zip(bench, std::string(kind.label) + ".zip", kind.stem, 10000);
        double ours = best_of(15, [&] {
            bench.Release();
            if (bench.List(zip) != 10000)
                bench.Fail(std::string("listing ") + kind.label);
        });
        double theirs = best_of(15, [&] { run("bsdtar -tf " + quoted(zip) + " > /dev/null"); });
        printf("listing a zip of 10,000 entries, %s: %.2f ms\n", kind.label, ours * 1000);
        bench.Report(
            (std::string("listing a zip of 10,000 entries, ") + kind.label + ", vs bsdtar -tf").c_str(), ours,
            theirs, 1.0);
    }
}

} // namespace

int main(int argc, char** argv) {
    bool quick = argc > 1 && strcmp(argv[1], "--quick") == 0;
    Bench bench(quick);
    if (argc > 1 && strcmp(argv[1], "--names") == 0) {
        bench_names(bench);
        return 0;
    }
    const int shortTracks = quick ? 500 : 2000;
    const int manyEntries = quick ? 2000 : 10000;

    printf("== translators, request by request, against the reference tools (best of 3)\n");
    fs::path shortFolder = make_tracks(bench, "short", shortTracks, 20000);
    fs::path zip = bench.Path("short.zip");
    fs::path tgz = bench.Path("short.tar.gz");
    run("cd " + quoted(shortFolder) + " && zip -q -r " + quoted(zip) + " . && tar czf " + quoted(tgz) + " *");
    play_through(bench,
                 "every entry of a zip of " + std::to_string(shortTracks) + " short WAVs vs bsdtar -xf", zip,
                 3.0);
    play_through(bench,
                 "every entry of a tar.gz of " + std::to_string(shortTracks) + " short WAVs vs bsdtar -xf",
                 tgz, 3.0);
    // GNU tar stores a folder's files in the order the folder reads; the player sorts them.
    fs::path folderTgz = bench.Path("short-folder.tar.gz");
    run("tar czf " + quoted(folderTgz) + " -C " + quoted(shortFolder) + " .");
    play_through(bench,
                 "a GNU tar.gz of " + std::to_string(shortTracks) +
                     " WAVs, folder order, sorted, vs bsdtar -xf",
                 folderTgz, 3.0, true);

    fs::path solidFolder = make_tracks(bench, "solid", 20, quick ? 1 << 20 : 3 << 20);
    fs::path sevenZip = bench.Path("solid.7z");
    run("cd " + quoted(solidFolder) + " && 7z a -bd -ms=on -mx=1 " + quoted(sevenZip) + " . >/dev/null");
    play_through(bench, "solid 7z of 20 large WAVs in order vs one bsdtar -xf", sevenZip, 1.5);

    // Many entries: any one of them after the first request, against unzip -p of that entry.
    fs::path manyFolder = make_tracks(bench, "many", manyEntries, 2000);
    fs::path manyZip = bench.Path("many.zip");
    fs::path manyTgz = bench.Path("many.tar.gz");
    run("cd " + quoted(manyFolder) + " && zip -q -r " + quoted(manyZip) + " . && tar czf " + quoted(manyTgz) +
        " *");
    bench.Release();
    bench.Extract(manyZip, 0, bench.Path("first"));
    const int32 late = int32(manyEntries) - 7;
    char lateName[32];
    snprintf(lateName, sizeof(lateName), "track%04d.wav", late);
    int32 lateIndex = -1;
    {
        // The zip's own order decides the index.
        BFile source(manyZip.c_str(), B_READ_ONLY);
        BMessage ioExtension;
        RefusingIO nowhere;
        bench.fRoster.Translate(bench.Best(&source), &source, &ioExtension, &nowhere, kArchiveListType);
        const char* name = nullptr;
        for (int32 i = 0; ioExtension.FindString(kArchiveEntryField, i, &name) == B_OK; i++) {
            if (std::string(name).ends_with(lateName))
                lateIndex = i;
        }
    }
    if (lateIndex < 0)
        bench.Fail("finding a late entry");
    const int repeats = 20;
    double ours = best_of(3, [&] {
        for (int i = 0; i < repeats; i++)
            bench.Extract(manyZip, lateIndex, bench.Path("late"));
    });
    double theirs = best_of(3, [&] {
        for (int i = 0; i < repeats; i++)
            run("unzip -p " + quoted(manyZip) + " " + lateName + " > " + quoted(bench.Path("late-unzip")));
    });
    bench.Report(("a late entry of a zip of " + std::to_string(manyEntries) + " vs unzip -p").c_str(), ours,
                 theirs, 2.0);

    bench_names(bench);

    // Listing, against bsdtar -tf.
    for (const fs::path& archive : {manyZip, manyTgz}) {
        double listOurs = best_of(3, [&] {
            bench.Release();
            bench.List(archive);
        });
        double listTheirs = best_of(3, [&] { run("bsdtar -tf " + quoted(archive) + " > /dev/null"); });
        bench.Report(("listing " + archive.filename().string() + " (" + std::to_string(manyEntries) +
                      " entries) vs bsdtar -tf")
                         .c_str(),
                     listOurs, listTheirs, 1.0);
    }
    return 0;
}
