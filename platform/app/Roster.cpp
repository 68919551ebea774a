#include <app/Roster.h>

#include <app/Application.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::atomic<BLauncher*> gLauncher{nullptr};

BLauncher* default_launcher() {
    static BXdgOpenLauncher launcher;
    return &launcher;
}

status_t collect_args(int argc, const char* const* args, std::vector<std::string>* out) {
    if (argc < 0 || (argc > 0 && args == nullptr))
        return B_BAD_VALUE;
    for (int i = 0; i < argc; i++) {
        if (args[i] == nullptr)
            return B_BAD_VALUE;
        out->emplace_back(args[i]);
    }
    return B_OK;
}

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

namespace {
// The roster has no state of its own, so be_roster is valid even during static initialisation.
const BRoster gRoster;
} // namespace

const BRoster* be_roster = &gRoster;

app_info::app_info() : thread(-1), team(-1), port(-1), flags(0) {
    memset(signature, 0, sizeof(signature));
}

BLauncher::~BLauncher() = default;

// --- the xdg-open launcher ---

BXdgOpenLauncher::BXdgOpenLauncher(const char* program) : fProgram(program ? program : "xdg-open") {}

status_t BXdgOpenLauncher::RunOpener(const std::string& operand, team_id* team) {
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

status_t BXdgOpenLauncher::LaunchDocument(const char* path, const std::vector<std::string>& args,
                                          team_id* team) {
    (void)args; // xdg-open hands the document over alone.
    if (path == nullptr || path[0] != '/')
        return B_BAD_VALUE;
    return RunOpener(path, team);
}

status_t BXdgOpenLauncher::LaunchType(const char* mimeType, const std::vector<std::string>& args,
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

// --- the recording launcher ---

BRecordingLauncher::BRecordingLauncher(status_t result) : fResult(result) {}

void BRecordingLauncher::SetResult(status_t result) {
    std::lock_guard<std::mutex> lock(fMutex);
    fResult = result;
}

std::vector<BRecordingLauncher::Launch> BRecordingLauncher::Launches() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fLaunches;
}

void BRecordingLauncher::Clear() {
    std::lock_guard<std::mutex> lock(fMutex);
    fLaunches.clear();
}

status_t BRecordingLauncher::LaunchDocument(const char* path, const std::vector<std::string>& args,
                                            team_id*) {
    std::lock_guard<std::mutex> lock(fMutex);
    fLaunches.push_back(Launch{true, path ? path : "", args});
    return fResult;
}

status_t BRecordingLauncher::LaunchType(const char* mimeType, const std::vector<std::string>& args,
                                        team_id*) {
    std::lock_guard<std::mutex> lock(fMutex);
    fLaunches.push_back(Launch{false, mimeType ? mimeType : "", args});
    return fResult;
}

BLauncherScope::BLauncherScope(BLauncher* launcher) : fPrevious(BRoster::SetLauncher(launcher)) {}

BLauncherScope::~BLauncherScope() {
    BRoster::SetLauncher(fPrevious);
}

// --- the roster ---

BRoster::BRoster() = default;
BRoster::~BRoster() = default;

BLauncher* BRoster::SetLauncher(BLauncher* launcher) {
    BLauncher* previous = gLauncher.exchange(launcher);
    return previous != nullptr ? previous : default_launcher();
}

BLauncher* BRoster::Launcher() {
    BLauncher* launcher = gLauncher.load();
    return launcher != nullptr ? launcher : default_launcher();
}

status_t BRoster::Launch(const entry_ref* ref, const BMessage* initialMessage, team_id* team) const {
    (void)initialMessage; // Nothing on Linux would receive it.
    return Launch(ref, 0, nullptr, team);
}

status_t BRoster::Launch(const entry_ref* ref, int argc, const char* const* args, team_id* team) const {
    if (team != nullptr)
        *team = -1;
    if (ref == nullptr)
        return B_BAD_VALUE;
    std::string path = ref->path();
    if (path.empty())
        return B_ENTRY_NOT_FOUND;
    std::vector<std::string> arguments;
    status_t status = collect_args(argc, args, &arguments);
    if (status != B_OK)
        return status;
    return Launcher()->LaunchDocument(path.c_str(), arguments, team);
}

status_t BRoster::Launch(const char* mimeType, const BMessage* initialMessage, team_id* team) const {
    (void)initialMessage;
    return Launch(mimeType, 0, nullptr, team);
}

status_t BRoster::Launch(const char* mimeType, int argc, const char* const* args, team_id* team) const {
    if (team != nullptr)
        *team = -1;
    if (mimeType == nullptr || mimeType[0] == '\0')
        return B_BAD_VALUE;
    std::vector<std::string> arguments;
    status_t status = collect_args(argc, args, &arguments);
    if (status != B_OK)
        return status;
    return Launcher()->LaunchType(mimeType, arguments, team);
}

status_t BRoster::GetAppInfo(const char* signature, app_info* info) const {
    if (signature == nullptr || info == nullptr)
        return B_BAD_VALUE;
    if (!IsRunning(signature))
        return B_ERROR;
    return be_app->GetAppInfo(info);
}

status_t BRoster::GetRunningAppInfo(team_id team, app_info* info) const {
    if (info == nullptr)
        return B_BAD_VALUE;
    if (be_app == nullptr || team != team_id(getpid()))
        return B_BAD_TEAM_ID;
    return be_app->GetAppInfo(info);
}

bool BRoster::IsRunning(const char* signature) const {
    return signature != nullptr && be_app != nullptr && strcasecmp(signature, be_app->Signature()) == 0;
}

team_id BRoster::TeamFor(const char* signature) const {
    return IsRunning(signature) ? team_id(getpid()) : B_ERROR;
}
