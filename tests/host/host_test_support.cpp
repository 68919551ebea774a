/*
 * Runs programs for tests and handles the files they exchange. A launch sends the child's output
 * to two files in a caller's folder and records their paths with the process id. Finishing reaps
 * the child first and reads those files afterwards, so the text is complete for that process.
 * Because a child can be reaped only once, each started program goes to one finishing call. The
 * remaining helpers stand alone: they decode audio, write text, open a listening socket and list a
 * folder.
 */
#include <tests/host/host_test_support.h>
#include <tests/support/file_contents.h>

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

TRunningProgram start_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                              const ScopedTempFolder& capture) {
    TRunningProgram program;
    program.outPath = capture / "out";
    program.errPath = capture / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Files rather than pipes: a child that prints a lot cannot block on a full pipe while nobody
    // is reading.
    posix_spawn_file_actions_addopen(&actions, 1, program.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, program.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);

    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; e++) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        // The "=" is part of the match, so an added "TMPDIR=/x" replaces an inherited "TMPDIR=/y"
        // but leaves "TMPDIR2=/z" alone. Dropping the inherited entry avoids passing the same name
        // twice.
        bool replaced = std::any_of(env.begin(), env.end(),
                                    [&](const std::string& add) { return add.rfind(name + "=", 0) == 0; });
        if (!replaced) {
            environment.push_back(entry);
        }
    }
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    // These pointers borrow the strings in environment, so it must be complete before this loop
    // and stay unchanged until the spawn.
    std::vector<char*> envp;
    for (const std::string& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    if (posix_spawn(&program.pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
        // Marks a failed start; finish_program then skips the wait and leaves status at -1.
        program.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return program;
}

TRunResult finish_program(const TRunningProgram& program) {
    TRunResult result;
    if (program.pid > 0) {
        int status = 0;
        // A signal arriving in the test process can interrupt the wait, which is then simply
        // repeated.
        while (waitpid(program.pid, &status, 0) < 0 && errno == EINTR) {
        }
        // An exit code of 3 gives 3; death by SIGKILL (9) gives 137, with 9 in signal.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    result.out = read_file(program.outPath);
    result.err = read_file(program.errPath);
    return result;
}

bool finish_program_within(const TRunningProgram& program, double seconds, TRunResult& result) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // A program that never started skips both the polling and the kill, and ends in false.
    bool ended = program.pid <= 0;
    while (!ended && std::chrono::steady_clock::now() < end) {
        int status = 0;
        const pid_t got = waitpid(program.pid, &status, WNOHANG);
        if (got == program.pid) {
            // Reaped here: finish_program below must not wait for it again.
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            result.out = read_file(program.outPath);
            result.err = read_file(program.errPath);
            return true;
        }
        if (got < 0 && errno != EINTR) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (program.pid > 0) {
        kill(program.pid, SIGKILL);
    }
    // Reaps the killed child and still collects what it had printed up to then.
    result = finish_program(program);
    return false;
}

TRunResult run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    ScopedTempFolder capture;
    return finish_program(start_program(argv, env, capture));
}

bool read_samples(const std::string& path, std::vector<short>& samples, int& channels, int& sampleRate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        return false;
    }
    samples.clear();
    std::vector<short> block(4096 * info.channels);
    sf_count_t got;
    while ((got = sf_readf_short(file, block.data(), 4096)) > 0) {
        // libsndfile counts frames, not samples: 100 stereo frames append 200 values.
        samples.insert(samples.end(), block.begin(), block.begin() + got * info.channels);
    }
    channels = info.channels;
    sampleRate = info.samplerate;
    sf_close(file);
    return true;
}

void write_text(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so a program started next sees the
    // whole text. An existing file is overwritten.
    std::ofstream(path, std::ios::binary) << text;
}

int listen_on_socket(const std::string& path) {
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // Equal length is refused too, since the copy below needs one byte for the terminating null.
    if (path.size() >= sizeof(address.sun_path)) {
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a folder that cannot be opened yields an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order.
    std::sort(names.begin(), names.end());
    return names;
}
