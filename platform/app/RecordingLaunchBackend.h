#pragma once
/// A launcher for tests: records every launch and answers with a chosen status.

#include <app/LaunchBackend.h>

#include <mutex>
#include <string>
#include <vector>

class RecordingLaunchBackend : public LaunchBackend {
public:
    struct Launch {
        /// true: a document (target is its path); false: a MIME type (target is the type).
        bool isDocument;
        std::string target;
        std::vector<std::string> args;
    };

    /// result is what every launch answers (B_OK, B_ALREADY_RUNNING, an error).
    explicit RecordingLaunchBackend(status_t result = B_OK);
    void SetResult(status_t result);
    /// A copy of the launches so far, in order.
    std::vector<Launch> Launches() const;
    void Clear();

    status_t LaunchDocument(const char* path, const std::vector<std::string>& args, team_id* team) override;
    status_t LaunchType(const char* mimeType, const std::vector<std::string>& args, team_id* team) override;

private:
    mutable std::mutex fMutex;
    status_t fResult;
    std::vector<Launch> fLaunches;
};
