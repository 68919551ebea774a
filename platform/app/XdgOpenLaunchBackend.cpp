#include <app/XdgOpenLaunchBackend.h>

#include <app/Roster.h>

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// xdg-open's documented exit codes: 1 syntax, 2 file missing, 3 a needed tool missing, 4 failed.
status_t status_from_exit(int code) {
    switch (code) {
    case 0:
        return B_OK;
    case 2:
        return B_ENTRY_NOT_FOUND;
    case 3:
        return B_LAUNCH_FAILED_NO_PREFERRED_APP;
    case 127:
        return B_LAUNCH_FAILED_APP_NOT_FOUND;
    default:
        return B_LAUNCH_FAILED;
    }
}

} // namespace

XdgOpenLaunchBackend::XdgOpenLaunchBackend(const char* program) : fProgram(program ? program : "xdg-open") {}

status_t XdgOpenLaunchBackend::RunOpener(const std::string& operand, team_id* team) {
    (void)team;
    // xdg-open takes every argument that starts with "-" for an option and knows no "--"; an operand
    // that looks like an option is refused rather than handed over.
    if (operand.empty() || operand[0] == '-')
        return B_BAD_VALUE;
    std::vector<char*> argv = {const_cast<char*>(fProgram.c_str()), const_cast<char*>(operand.c_str()),
                               nullptr};
    pid_t pid;
    int error = posix_spawnp(&pid, fProgram.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error == ENOENT)
        return B_LAUNCH_FAILED_APP_NOT_FOUND;
    if (error != 0)
        return B_LAUNCH_FAILED_EXECUTABLE;
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // A process that ignores SIGCHLD has its children reaped for it: the opener ran, its status is lost.
    if (waited < 0)
        return errno == ECHILD ? status_t(B_OK) : status_t(B_LAUNCH_FAILED);
    if (WIFEXITED(status))
        return status_from_exit(WEXITSTATUS(status));
    return B_LAUNCH_FAILED;
}

status_t XdgOpenLaunchBackend::LaunchDocument(const char* path, const std::vector<std::string>& args,
                                              team_id* team) {
    (void)args; // xdg-open hands the document over alone.
    if (path == nullptr || path[0] != '/')
        return B_BAD_VALUE;
    return RunOpener(path, team);
}

status_t XdgOpenLaunchBackend::LaunchType(const char* mimeType, const std::vector<std::string>& args,
                                          team_id* team) {
    if (mimeType == nullptr || mimeType[0] == '\0')
        return B_BAD_VALUE;
    // xdg-open chooses the application by what it opens, so a type alone gives it nothing to open.
    if (args.empty())
        return B_LAUNCH_FAILED_NO_PREFERRED_APP;
    for (const std::string& arg : args) {
        status_t status = RunOpener(arg, team);
        if (status != B_OK)
            return status;
    }
    return B_OK;
}
