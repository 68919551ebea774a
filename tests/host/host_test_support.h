#pragma once
// Helpers for the host's tests: running a program, reading audio back.

#include <tests/support/ScopedTempFolder.h>

#include <string>
#include <sys/types.h>
#include <vector>

/// What a finished program left behind.
struct TRunResult {
    int status = -1;
    /// The signal that ended the program, 0 when it exited.
    int signal = 0;
    std::string out;
    std::string err;
};

/// A program started by start_program, its output going to files until finish_program.
struct TRunningProgram {
    pid_t pid = -1;
    std::string outPath;
    std::string errPath;
};

/// Starts argv (argv[0] a path) with stdin from /dev/null and env added to the environment
/// ("NAME=value" each); its output goes to files in capture.
TRunningProgram start_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                              const ScopedTempFolder& capture);
/// Waits for a started program. A program ended by a signal reports 128 + the signal as its status.
TRunResult finish_program(const TRunningProgram& program);
/// finish_program, but waiting at most `seconds`: when the program is still running then, it is
/// killed (SIGKILL) and the result is false, so that a program that hangs fails a test instead of
/// hanging it.
bool finish_program_within(const TRunningProgram& program, double seconds, TRunResult& result);
/// start_program and finish_program in one.
TRunResult run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

/// Reads every sample of an audio file as 16-bit values; false when libsndfile cannot open it.
bool read_samples(const std::string& path, std::vector<short>& samples, int& channels, int& sampleRate);

/// Writes text into a new file.
void write_text(const std::string& path, const std::string& text);

/// A listening Unix socket bound at path (a file that is neither regular nor openable); its
/// descriptor, or -1.
int listen_on_socket(const std::string& path);

/// Names of the files in folder, sorted.
std::vector<std::string> folder_names(const std::string& folder);
