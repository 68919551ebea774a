/*
 * Validates launch requests and passes them to one process-wide backend, and answers queries about
 * running applications from be_app alone. The overloads taking a message drop it and forward to
 * the argc/args overloads, which check their input, copy the arguments into strings and call
 * whatever Launcher() returns. The queries by signature all rest on IsRunning(), so they share its
 * null checks and its case-insensitive match.
 */
#include <app/Roster.h>

#include <app/Application.h>
#include <app/XdgOpenLaunchBackend.h>

#include <atomic>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace {

// Null stands for the default launcher, which is therefore not built until something asks for it.
std::atomic<LaunchBackend*> gLauncher{nullptr};

LaunchBackend* default_launcher() {
    static XdgOpenLaunchBackend launcher;
    return &launcher;
}

// Zero arguments with a null array is valid, and the message overloads rely on that. A null entry
// fails the whole call: with {"a", null} out already holds "a", so callers must discard it on
// error.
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

} // namespace

namespace {
// The roster has no state of its own, so be_roster is valid even during static initialisation.
const BRoster gRoster;
} // namespace

const BRoster* be_roster = &gRoster;

app_info::app_info() : thread(-1), team(-1), port(-1), flags(0) {
    memset(signature, 0, sizeof(signature));
}

BRoster::BRoster() = default;
BRoster::~BRoster() = default;

// Never returns null: if no launcher was installed, the caller gets the default one, and passing
// that back later restores the same behaviour.
LaunchBackend* BRoster::SetLauncher(LaunchBackend* launcher) {
    LaunchBackend* previous = gLauncher.exchange(launcher);
    return previous != nullptr ? previous : default_launcher();
}

LaunchBackend* BRoster::Launcher() {
    LaunchBackend* launcher = gLauncher.load();
    return launcher != nullptr ? launcher : default_launcher();
}

status_t BRoster::Launch(const entry_ref* ref, const BMessage* initialMessage, team_id* team) const {
    (void)initialMessage; // Nothing on Linux would receive it.
    return Launch(ref, 0, nullptr, team);
}

status_t BRoster::Launch(const entry_ref* ref, int argc, const char* const* args, team_id* team) const {
    // Set before any check, so the caller reads -1 even when the launch is refused.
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
    // This also establishes that be_app is not null, which the call below depends on.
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
