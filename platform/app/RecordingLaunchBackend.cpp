/*
 * Keeps a list of launch requests instead of starting anything, and answers each with a preset
 * status. One mutex guards both the list and the status, so launches may come from other threads
 * while a test reads or resets them.
 */
#include <app/RecordingLaunchBackend.h>

RecordingLaunchBackend::RecordingLaunchBackend(status_t result) : fResult(result) {}

void RecordingLaunchBackend::SetResult(status_t result) {
    std::lock_guard<std::mutex> lock(fMutex);
    fResult = result;
}

std::vector<RecordingLaunchBackend::Launch> RecordingLaunchBackend::Launches() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fLaunches;
}

void RecordingLaunchBackend::Clear() {
    std::lock_guard<std::mutex> lock(fMutex);
    fLaunches.clear();
}

// The call is recorded even when fResult is an error. A null path is stored as an empty string,
// and *team is left untouched.
status_t RecordingLaunchBackend::LaunchDocument(const char* path, const std::vector<std::string>& args,
                                                team_id*) {
    std::lock_guard<std::mutex> lock(fMutex);
    fLaunches.push_back(Launch{true, path ? path : "", args});
    return fResult;
}

status_t RecordingLaunchBackend::LaunchType(const char* mimeType, const std::vector<std::string>& args,
                                            team_id*) {
    std::lock_guard<std::mutex> lock(fMutex);
    fLaunches.push_back(Launch{false, mimeType ? mimeType : "", args});
    return fResult;
}
