// The add-on's costs beside the floor a user would compare them with, printed as ratios in one run:
//   declining ordinary files:  IsOur on 10,000 small files  vs  open, read 512 bytes, close each (goal 2x)
//   listing:                   IsOur to the last 902        vs  bsdtar -tf                     (goal 1.2x)
//   extraction of the last entry of a 64 MiB archive:
//                              IsOur to a complete file     vs  bsdtar -xOf into a file        (goal 1.1x)
// The fixtures are written with libarchive into a temporary folder that is removed at the end.

#include <tests/support/ScopedEnv.h>
#include <tests/support/ScopedTempFolder.h>

#include <plugin/THarboArchive.h>
#include <plugin/api/InputPlugin.h>

#include <app/Handler.h>
#include <app/Looper.h>
#include <app/Message.h>

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Loads the add-on from its shared library, drives it as a host would, and times it against a
// plain read loop and against bsdtar in a child process. main sets gFixtures, gPlugin and gHandler
// before it registers the cases that use them. The add-on's entry messages arrive at gHandler on a
// looper thread, while the benchmark thread waits for their number to be reached. RatioReporter
// collects times by benchmark name, and main divides them in pairs for the final table. The
// fixtures are built first, so TMPDIR already points into their folder when the add-on is loaded.
extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kSmallFiles = 10000;
constexpr int kListEntries = 10000;
constexpr size_t kBigEntry = size_t(64) << 20;

// MessageReceived runs on the looper's thread, Reset and WaitFor on the benchmark's, so the count
// is touched under fLock throughout.
class CountingHandler : public BHandler {
public:
    void MessageReceived(BMessage* message) override {
        std::lock_guard<std::mutex> lock(fLock);
        if (message->what == kMsgAddEntry)
            ++fEntries;
        // Other messages wake the waiter too, which does no harm because it checks the count
        // again.
        fChanged.notify_all();
    }
    void Reset() {
        std::lock_guard<std::mutex> lock(fLock);
        fEntries = 0;
    }
    // Returns at once if the messages came in before the call. There is no time limit, so entries
    // must not exceed what arrives after the last Reset.
    void WaitFor(int entries) {
        std::unique_lock<std::mutex> lock(fLock);
        fChanged.wait(lock, [&] { return fEntries >= entries; });
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    int fEntries = 0;
};

// libarchive wants this order: format and filter before opening, an entry's size before its
// header, the header before the data. Closing writes what ends the archive, such as the zip's
// directory, so it comes before the free.
void WriteArchive(const fs::path& path, bool zip,
                  const std::vector<std::pair<std::string, size_t>>& entries) {
    archive* a = archive_write_new();
    if (zip) {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
    }
    archive_write_open_filename(a, path.c_str());
    std::vector<char> data;
    // Starting from the same value in each call gives the zip and the tar.gz of one list identical
    // contents. The start must not be zero, because shifts and XORs would then yield zeros for
    // ever.
    uint64_t state = 0x9e3779b97f4a7c15ull;
    for (const auto& [name, size] : entries) {
        // Audio barely compresses; pseudo-random bytes behave alike.
        data.resize(size);
        for (size_t i = 0; i < size; i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            // Copies whole 8-byte steps and a shorter last one: 20 bytes would be filled as 8, 8
            // and 4.
            memcpy(data.data() + i, &state, std::min<size_t>(8, size - i));
        }
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_size(entry, la_int64_t(size));
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_write_header(a, entry);
        archive_write_data(a, data.data(), data.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// The order of the members matters: root is taken from folder, and tmpdir from root. They are
// destroyed in reverse, so the TMPDIR setting ends before the folder object does.
struct Fixtures {
    ScopedTempFolder folder;
    fs::path root = folder.path();
    ScopedEnv tmpdir{"TMPDIR", (root / "tmp").string()};
    std::vector<std::string> smallFiles;
    std::map<std::string, fs::path> archives; // "list zip", "list tar.gz", "extract zip", "extract tar.gz"
    std::string bigName = "album/last track.flac";
    // Position of bigName in the list `big` below, counted from 0. It becomes part of the path in
    // BM_ExtractIsOur, so adding an entry before it means changing this number.
    int bigIndex = 3;

    Fixtures() {
        if (root.empty())
            abort();
        fs::create_directories(root / "tmp");

        fs::create_directories(root / "songs");
        std::string content(2048, '\0');
        // The length is given because the literal contains zero bytes, at which a string copy
        // would stop. The remaining 2032 bytes stay zero.
        memcpy(content.data(), "RIFF\0\0\0\0WAVEfmt ", 16);
        for (int i = 0; i < kSmallFiles; ++i) {
            const fs::path path = root / "songs" / ("song" + std::to_string(i) + ".wav");
            // The temporary stream closes at the end of the statement, so the file is complete
            // before it is timed.
            std::ofstream(path, std::ios::binary) << content;
            smallFiles.push_back(path.string());
        }

        std::vector<std::pair<std::string, size_t>> many;
        // A hundred entries share a folder: number 1234 becomes "disc 12/track 1234.flac".
        for (int i = 0; i < kListEntries; ++i)
            many.emplace_back("disc " + std::to_string(i / 100) + "/track " + std::to_string(i) + ".flac",
                              64);
        std::vector<std::pair<std::string, size_t>> big = {{"album/cover.jpg", 4096},
                                                           {"album/one.flac", 8192},
                                                           {"album/two.flac", 8192},
                                                           {bigName, kBigEntry}};
        for (bool zip : {true, false}) {
            const std::string kind = zip ? "zip" : "tar.gz";
            archives["list " + kind] = root / ("many." + kind);
            WriteArchive(archives["list " + kind], zip, many);
            archives["extract " + kind] = root / ("big." + kind);
            WriteArchive(archives["extract " + kind], zip, big);
        }
    }
};

Fixtures* gFixtures = nullptr;
InputPlugin* gPlugin = nullptr;
CountingHandler* gHandler = nullptr;

// Gives the cases access to signals and workFolder. The cast is unchecked and relies on the loaded
// add-on creating a THarboArchive.
THarboArchive* Harbo() {
    return static_cast<THarboArchive*>(gPlugin);
}

/// Runs a program with its standard output sent to `output`, and waits for it.
void Run(const std::vector<std::string>& arguments, const char* output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    // The pointers refer to the caller's strings, which outlive the call; the cast only satisfies
    // the signature of posix_spawnp.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        fprintf(stderr, "cannot run %s\n", argv[0]);
        abort();
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Waiting here puts the program's whole run, start-up included, into the caller's timing.
    waitpid(pid, &status, 0);
}

/// Peak resident memory since the last reset, in KiB.
long PeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind with position 0 tests for a prefix. substr(6) drops "VmHWM:", and stol skips the
        // blanks and stops before the unit.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// Writing 5 sets the kernel's peak back to the current resident size, which lets PeakKiB measure a
// single extraction.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// One iteration goes through all 10,000 files, as in BM_DeclineFloor, so the two times can be
// divided directly.
void BM_DeclineIsOur(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& path : gFixtures->smallFiles)
            benchmark::DoNotOptimize(gPlugin->IsOur(path.c_str()));
    }
}

void BM_DeclineFloor(benchmark::State& state) {
    char buffer[512];
    for (auto _ : state) {
        for (const std::string& path : gFixtures->smallFiles) {
            const int fd = open(path.c_str(), O_RDONLY);
            benchmark::DoNotOptimize(read(fd, buffer, sizeof(buffer)));
            close(fd);
        }
    }
}

void BM_ListIsOur(benchmark::State& state, const char* kind) {
    const std::string archive = gFixtures->archives[std::string("list ") + kind].string();
    for (auto _ : state) {
        gHandler->Reset();
        gPlugin->IsOur(archive.c_str());
        // The clock runs until the handler has counted the last entry, not just until IsOur
        // returns.
        gHandler->WaitFor(kListEntries);
    }
    // Empties the pending signals after the timed loop, so that none are left for the next case.
    while (Harbo()->signals.TakePending()) {
    }
}

void BM_ListBsdtar(benchmark::State& state, const char* kind) {
    const std::string archive = gFixtures->archives[std::string("list ") + kind].string();
    for (auto _ : state)
        Run({"bsdtar", "-tf", archive}, "/dev/null");
}

void BM_ExtractIsOur(benchmark::State& state, const char* kind) {
    const std::string archive = gFixtures->archives[std::string("extract ") + kind].string();
    // Joins work folder, archive path without its leading slash, entry index and file name. For
    // /tmp/f/big.zip this is workFolder followed by "tmp/f/big.zip/3/last track.flac"; the folder
    // part "album" is dropped.
    const std::string entry = Harbo()->workFolder + archive.substr(1) + "/" +
                              std::to_string(gFixtures->bigIndex) + "/" +
                              fs::path(gFixtures->bigName).filename().string();
    long growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Cleaning up with the clock stopped keeps the previous iteration's result from being
        // reused, and its removal out of the time.
        gPlugin->Cleanup();
        while (Harbo()->signals.TakePending()) {
        }
        ResetPeak();
        // Read straight after the reset, the peak equals the present resident size, so the later
        // difference is what this IsOur call added.
        const long before = PeakKiB();
        state.ResumeTiming();
        gPlugin->IsOur(entry.c_str());
        state.PauseTiming();
        growth = std::max(growth, PeakKiB() - before);
        // Rejects a partial file, whose time would look too good. file_size throws when the file
        // does not exist at all.
        if (fs::file_size(entry) != kBigEntry) {
            state.SkipWithError("extraction incomplete");
            break;
        }
        // The benchmark library expects the clock to be running when an iteration ends normally.
        state.ResumeTiming();
    }
    state.counters["peak_growth_MiB"] = double(growth) / 1024.0;
    gPlugin->Cleanup();
}

void BM_ExtractBsdtar(benchmark::State& state, const char* kind) {
    const std::string archive = gFixtures->archives[std::string("extract ") + kind].string();
    const std::string output = (gFixtures->root / "bsdtar-out").string();
    // -O sends the entry to standard output, which Run directs into a file, so both sides of the
    // comparison write the data to disk.
    for (auto _ : state)
        Run({"bsdtar", "-xOf", archive, gFixtures->bigName}, output.c_str());
    fs::remove(output);
}

/// Collects each benchmark's real time per iteration, then prints the ratios beside the goals.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions, the median stands for the benchmark.
        for (const Run& run : runs) {
            // This is the registered name without suffixes such as "/iterations:5/real_time", and
            // so matches the names in main's pairs.
            const std::string name = run.run_name.function_name;
            // Single runs overwrite one another until a median arrives; from then on, single runs
            // no longer replace it.
            if (run.aggregate_name == "median" || (run.aggregate_name.empty() && !medians.count(name)))
                times[name] = run.GetAdjustedRealTime();
            if (run.aggregate_name == "median")
                medians.insert(name);
            const auto growth = run.counters.find("peak_growth_MiB");
            if (run.aggregate_name.empty() && growth != run.counters.end())
                peakGrowth[name] = std::max(peakGrowth[name], double(growth->second));
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::set<std::string> medians;
    std::map<std::string, double> peakGrowth;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Fixtures fixtures;
    gFixtures = &fixtures;

    // RTLD_NOW resolves the symbols here, so an unresolved one shows up as a failed load instead
    // of in the middle of a benchmark.
    void* image = dlopen(KESTRUNE_ADDON_IMAGE, RTLD_NOW | RTLD_LOCAL);
    if (image == nullptr) {
        fprintf(stderr, "cannot open the add-on: %s\n", dlerror());
        return 1;
    }
    auto newPlugin = reinterpret_cast<NewPluginFunc>(dlsym(image, "NewPlugin"));
    PluginConstructorStruct record{};
    gPlugin = newPlugin(&record);
    BLooper* looper = new BLooper("bench host");
    gHandler = new CountingHandler;
    looper->AddHandler(gHandler);
    looper->Run();
    // Has to be set before the cases run, because BM_ListIsOur waits for messages at this handler.
    gPlugin->hostHandler = gHandler;

    // The names given here are repeated in pairs below; a name changed in one place would drop its
    // row from the table. The common unit makes the table's columns milliseconds.
    benchmark::RegisterBenchmark("decline/IsOur", BM_DeclineIsOur)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("decline/open+read512", BM_DeclineFloor)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const char* kind : {"zip", "tar.gz"}) {
        benchmark::RegisterBenchmark((std::string("list ") + kind + "/IsOur").c_str(), BM_ListIsOur, kind)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        // Real time is needed because bsdtar's work is done in a child process, outside this
        // process's CPU time.
        benchmark::RegisterBenchmark((std::string("list ") + kind + "/bsdtar -tf").c_str(), BM_ListBsdtar,
                                     kind)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        // A fixed count bounds the run, as one iteration extracts 64 MiB and its untimed cleanup
        // would otherwise add up.
        benchmark::RegisterBenchmark((std::string("extract ") + kind + "/IsOur").c_str(), BM_ExtractIsOur,
                                     kind)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
        benchmark::RegisterBenchmark((std::string("extract ") + kind + "/bsdtar -xOf").c_str(),
                                     BM_ExtractBsdtar, kind)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    struct Pair {
        const char* name;
        std::string ours, floor;
        // The largest accepted value of ours divided by floor.
        double goal;
    };
    const Pair pairs[] = {
        {"declining 10,000 ordinary files", "decline/IsOur", "decline/open+read512", 2.0},
        {"listing a 10,000-entry zip", "list zip/IsOur", "list zip/bsdtar -tf", 1.2},
        {"listing a 10,000-entry tar.gz", "list tar.gz/IsOur", "list tar.gz/bsdtar -tf", 1.2},
        {"extracting the last entry of a 64 MiB zip", "extract zip/IsOur", "extract zip/bsdtar -xOf", 1.1},
        {"extracting the last entry of a 64 MiB tar.gz", "extract tar.gz/IsOur", "extract tar.gz/bsdtar -xOf",
         1.1},
    };
    printf("\n%-48s %12s %12s %8s %6s  %s\n", "comparison", "ours (ms)", "floor (ms)", "ratio", "goal", "");
    for (const Pair& pair : pairs) {
        const auto ours = reporter.times.find(pair.ours);
        const auto floor = reporter.times.find(pair.floor);
        // Leaves out a pair when either side has no time, for instance because a filter on the
        // command line excluded it.
        if (ours == reporter.times.end() || floor == reporter.times.end())
            continue;
        // 30 ms against 20 ms gives 1.5, which misses a goal of 1.2 but meets one of 2.0.
        const double ratio = ours->second / floor->second;
        printf("%-48s %12.2f %12.2f %7.2fx %5.1fx  %s\n", pair.name, ours->second, floor->second, ratio,
               pair.goal, ratio <= pair.goal ? "met" : "MISSED");
    }

    for (const auto& [name, growth] : reporter.peakGrowth)
        printf("%-48s peak memory growth %.1f MiB for a %zu MiB entry\n", name.c_str(), growth,
               kBigEntry >> 20);

    // The add-on goes first, while the handler it holds a pointer to still exists. The handler is
    // then taken out of the locked looper, Quit ends the looper and deletes it, and the handler is
    // deleted last.
    delete gPlugin;
    looper->Lock();
    looper->RemoveHandler(gHandler);
    looper->Quit();
    delete gHandler;
    return 0;
}
