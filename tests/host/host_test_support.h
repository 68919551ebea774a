#pragma once
// Helpers for the host's tests: a fresh folder per test, running a program, reading audio back.

#include <string>
#include <vector>

/// A fresh empty folder, removed with everything in it when the object goes.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::string& Path() const { return fPath; }
    /// Path() + "/" + name.
    std::string operator/(const std::string& name) const { return fPath + "/" + name; }

private:
    std::string fPath;
};

/// What a finished program left behind.
struct TRunResult {
    int status = -1;
    std::string out;
    std::string err;
};

/// Runs argv (argv[0] a path) with stdin from /dev/null and env added to the environment
/// ("NAME=value" each), and waits for it.
TRunResult run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

/// Reads every sample of an audio file as 16-bit values; false when libsndfile cannot open it.
bool read_samples(const std::string& path, std::vector<short>& samples, int& channels, int& sampleRate);

/// Writes text into a new file.
void write_text(const std::string& path, const std::string& text);

/// Names of the files in folder, sorted.
std::vector<std::string> folder_names(const std::string& folder);
