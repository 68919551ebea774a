// Loading and looking up INI documents, ours beside inih's ini_parse and SimpleIni, in one run.
//
// Fixtures are generated into a fresh temporary folder: a file of 1,000 sections of 300 keys (about
// 10 MiB) and a file of one section of 20,000 keys. After the timed runs the program starts itself
// once per library to measure what a loaded document costs in memory: the child resets its peak
// resident size (/proc/self/clear_refs), loads the file and reports the rise of the peak (VmHWM)
// over the resident size it had before loading.

#include <ini/TIniFile.h>

#include <storage/File.h>

#include <tests/support/ScopedTempFolder.h>

// Bytes as they are, like ours (no character set conversion); the templates compiled in here.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <benchmark/benchmark.h>
#include <ini.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Registers the load and lookup cases for three parsers, then turns the recorded times and the
// memory readings of child processes into goal lines. main handles the child's arguments first;
// otherwise it fills the shared gFix before a benchmark runs, because the cases take their paths,
// sizes and keys from it. GoalReporter stores times under the benchmark names, and print_goals
// looks them up by the same names. It then calls measure once per library, which starts this
// program again and reads one number from a pipe. A missed goal changes the printed text, not the
// exit status.
struct Fixtures {
    std::string folder;
    std::string large;      // 1,000 sections of 300 keys
    std::string oneSection; // one section of 20,000 keys
    off_t largeSize = 0;
    off_t oneSectionSize = 0;
    std::vector<std::string> oneSectionKeys;
};

Fixtures gFix;

void make_fixtures() {
    gFix.large = gFix.folder + "/large.ini";
    gFix.oneSection = gFix.folder + "/one.ini";
    {
        std::ofstream out(gFix.large, std::ios::binary);
        char line[128];
        out << "; generated for the benchmark\nVersion = 1\n";
        for (int s = 0; s < 1000; s++) {
            out << "[Section" << s << "]\n; section " << s << "\n";
            for (int k = 0; k < 300; k++) {
                // The value is unique across the file: section 2, key 5 gives "key005 =
                // v0000605-abcdefghijklmnopq". Such a line is 36 bytes with its newline, so the
                // 300,000 lines alone take 10,800,000 bytes, about 10.3 MiB.
                snprintf(line, sizeof(line), "key%03d = v%07d-abcdefghijklmnopq\n", k, s * 300 + k);
                out << line;
            }
        }
    }
    {
        std::ofstream out(gFix.oneSection, std::ios::binary);
        out << "[Big]\n";
        char key[32];
        for (int k = 0; k < 20000; k++) {
            snprintf(key, sizeof(key), "Key%05d", k);
            gFix.oneSectionKeys.push_back(key);
            out << key << " = value number " << k << "\n";
        }
    }
    // Both streams were closed at the end of their blocks, so the sizes include everything that
    // was still buffered.
    gFix.largeSize = off_t(std::filesystem::file_size(gFix.large));
    gFix.oneSectionSize = off_t(std::filesystem::file_size(gFix.oneSection));
}

// Called by inih for each name and value pair; user is the caller's counter. A nonzero result
// tells inih that the pair was accepted, while 0 would count as an error.
int inih_count(void* user, const char*, const char*, const char*) {
    ++*static_cast<long*>(user);
    return 1;
}

// Opening the file and destroying the document on return are part of the measured time, as they
// are in the SimpleIni cases.
void load_ours(const std::string& path) {
    BFile file(path.c_str(), B_READ_ONLY);
    TIniFile ini(&file, 2048);
    benchmark::DoNotOptimize(ini.CountSections());
}

void BM_Load10MiB_Ours(benchmark::State& state) {
    for (auto _ : state)
        load_ours(gFix.large);
    state.SetBytesProcessed(int64_t(state.iterations()) * gFix.largeSize);
}

void BM_Load10MiB_Inih(benchmark::State& state) {
    for (auto _ : state) {
        long pairs = 0;
        // ini_parse returns 0 for success, the number of a faulty line, or a negative value when
        // it could not read the file.
        if (ini_parse(gFix.large.c_str(), inih_count, &pairs) != 0)
            state.SkipWithError("inih failed");
        benchmark::DoNotOptimize(pairs);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * gFix.largeSize);
}

void BM_Load10MiB_SimpleIni(benchmark::State& state) {
    for (auto _ : state) {
        // The arguments mean: not UTF-8, and repeated keys are kept side by side instead of the
        // last one winning.
        CSimpleIniA ini(false, true);
        if (ini.LoadFile(gFix.large.c_str()) < 0)
            state.SkipWithError("SimpleIni failed");
        benchmark::DoNotOptimize(&ini);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * gFix.largeSize);
}

void BM_OneSection_Load_Ours(benchmark::State& state) {
    for (auto _ : state)
        load_ours(gFix.oneSection);
}

void BM_OneSection_LoadAndRead_Ours(benchmark::State& state) {
    // One byte more than the 2048 given to TIniFile. ReadValue receives no buffer size, so change
    // the two numbers together.
    char value[2049];
    for (auto _ : state) {
        BFile file(gFix.oneSection.c_str(), B_READ_ONLY);
        TIniFile ini(&file, 2048);
        // The file says [Big]; asking for "big" makes the lookup depend on section names being
        // matched without regard to case.
        ini.ChangeSection("big");
        for (const std::string& key : gFix.oneSectionKeys) {
            if (!ini.ReadValue(key.c_str(), value))
                state.SkipWithError("key missing");
        }
    }
}

void BM_OneSection_Load_SimpleIni(benchmark::State& state) {
    for (auto _ : state) {
        CSimpleIniA ini(false, true);
        ini.LoadFile(gFix.oneSection.c_str());
        benchmark::DoNotOptimize(&ini);
    }
}

void BM_OneSection_LoadAndRead_SimpleIni(benchmark::State& state) {
    for (auto _ : state) {
        CSimpleIniA ini(false, true);
        ini.LoadFile(gFix.oneSection.c_str());
        for (const std::string& key : gFix.oneSectionKeys) {
            if (ini.GetValue("big", key.c_str()) == nullptr)
                state.SkipWithError("key missing");
        }
    }
}

void BM_OneSection_Load_Inih(benchmark::State& state) {
    for (auto _ : state) {
        long pairs = 0;
        ini_parse(gFix.oneSection.c_str(), inih_count, &pairs);
        benchmark::DoNotOptimize(pairs);
    }
}

// print_goals finds results by these exact names. An option that extends the name, such as
// UseRealTime with its "/real_time" suffix, needs the same change there.
BENCHMARK(BM_Load10MiB_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load10MiB_Inih)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load10MiB_SimpleIni)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneSection_Load_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneSection_LoadAndRead_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneSection_Load_Inih)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneSection_Load_SimpleIni)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneSection_LoadAndRead_SimpleIni)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration so that the goals can be checked after the table.
class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // The accumulated time covers all iterations of a run, so it is divided by their
            // number; runs without iterations are left out. A repeated run of the same name
            // replaces the earlier figure.
            if (run.iterations > 0)
                seconds[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
        }
    }
    std::map<std::string, double> seconds;
};

long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    size_t n = std::strlen(field);
    while (std::getline(status, line)) {
        // For "VmRSS:     5120 kB" n is 5, and n + 1 steps over the colon; atol then skips the
        // blanks and stops before "kB", giving 5120.
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n + 1);
    }
    return -1;
}

// In the child: load path with one library and print how far the peak resident size rose (KiB).
int measure_child(const std::string& library, const std::string& path) {
    long before = status_kib("VmRSS");
    {
        // The block closes the stream, so the reset reaches the kernel before loading starts.
        // Without it the peak could date from program start-up.
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
    }
    long pairs = 0;
    if (library == "ours") {
        BFile file(path.c_str(), B_READ_ONLY);
        TIniFile ini(&file, 2048);
        pairs = ini.CountSections();
        // Peak minus earlier resident size also counts memory that was used during loading and
        // released again.
        std::printf("%ld\n", status_kib("VmHWM") - before);
    } else if (library == "simpleini") {
        CSimpleIniA ini(false, true);
        ini.LoadFile(path.c_str());
        std::printf("%ld\n", status_kib("VmHWM") - before);
    } else {
        ini_parse(path.c_str(), inih_count, &pairs);
        std::printf("%ld\n", status_kib("VmHWM") - before);
    }
    return pairs >= 0 ? 0 : 1;
}

// A new process per library keeps memory left over from the benchmarks, or from another parser,
// out of the figure. Returns KiB, or -1 when the pipe cannot be made or the child prints nothing.
long measure(const char* self, const char* library, const std::string& path) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        execl(self, self, "--rss", library, path.c_str(), static_cast<char*>(nullptr));
        // Reached when execl fails. _exit leaves alone the stdio buffers copied from the parent,
        // which exit would write out a second time.
        _exit(127);
    }
    // While the parent held this end open, read would not see the end of the pipe if the child
    // printed nothing.
    close(fds[1]);
    char buffer[64] = {};
    ssize_t got = read(fds[0], buffer, sizeof(buffer) - 1);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got > 0 ? std::atol(buffer) : -1;
}

void print_goals(const GoalReporter& reporter, const char* self) {
    auto t = [&](const char* name) {
        auto it = reporter.seconds.find(name);
        return it != reporter.seconds.end() ? it->second : 0.0;
    };
    double mib = double(gFix.largeSize) / (1024.0 * 1024.0);
    // MiB divided by seconds per iteration: 10 MiB in 0.05 s is 200 MiB/s.
    double ours = mib / t("BM_Load10MiB_Ours");
    double inih = mib / t("BM_Load10MiB_Inih");
    double simple = mib / t("BM_Load10MiB_SimpleIni");
    std::printf("\nLoading %.1f MiB (1,000 sections of 300 keys) from a file:\n", mib);
    std::printf("  ours %.0f MiB/s, inih %.0f MiB/s, SimpleIni %.0f MiB/s\n", ours, inih, simple);
    std::printf("  goal: at least half of inih's throughput: %.2fx of inih -> %s\n", ours / inih,
                ours >= inih / 2 ? "met" : "NOT met");

    double load = t("BM_OneSection_Load_Ours");
    double read = t("BM_OneSection_LoadAndRead_Ours");
    std::printf("\nOne section of 20,000 keys: ours load %.2f ms, load + ReadValue of every key %.2f ms\n",
                load * 1e3, read * 1e3);
    std::printf("  SimpleIni load %.2f ms, load + GetValue of every key %.2f ms; inih load %.2f ms\n",
                t("BM_OneSection_Load_SimpleIni") * 1e3, t("BM_OneSection_LoadAndRead_SimpleIni") * 1e3,
                t("BM_OneSection_Load_Inih") * 1e3);
    // Both times include loading, so 2x means that reading all 20,000 keys takes as long as
    // loading them: 4 ms to load allows 8 ms in total.
    std::printf("  goal: lookups at most 2x loading alone: %.2fx -> %s\n", read / load,
                read <= 2 * load ? "met" : "NOT met");

    double fileKiB = double(gFix.largeSize) / 1024.0;
    long oursKiB = measure(self, "ours", gFix.large);
    long simpleKiB = measure(self, "simpleini", gFix.large);
    long inihKiB = measure(self, "inih", gFix.large);
    std::printf("\nPeak resident size rise while loading the %.1f MiB file (fresh child process each):\n",
                mib);
    std::printf(
        "  ours %.1f MiB (%.2fx the file), SimpleIni %.1f MiB (%.2fx), inih %.1f MiB (keeps no document)\n",
        oursKiB / 1024.0, oursKiB / fileKiB, simpleKiB / 1024.0, simpleKiB / fileKiB, inihKiB / 1024.0);
    // A reading of -1 counts as not met. Both sides are in KiB: a file of 10,240 KiB allows a rise
    // of 30,720.
    std::printf("  goal: at most 3x the file size -> %s\n",
                oursKiB >= 0 && oursKiB <= 3 * fileKiB ? "met" : "NOT met");
}

} // namespace

int main(int argc, char** argv) {
    // Comes before the fixtures and the benchmark library, so that the child does nothing but load
    // the file it is given. argc is 4 for program, --rss, library and path.
    if (argc == 4 && std::strcmp(argv[1], "--rss") == 0)
        return measure_child(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    // Has to outlive print_goals, whose child processes open large.ini again.
    ScopedTempFolder fixtures;
    if (fixtures.path().empty())
        return 1;
    gFix.folder = fixtures.path();
    make_fixtures();
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_goals(reporter, "/proc/self/exe");
    benchmark::Shutdown();
    return 0;
}
