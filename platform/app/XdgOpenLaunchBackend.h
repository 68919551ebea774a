#pragma once
/// The default launcher, on `xdg-open`.

#include <app/LaunchBackend.h>

#include <string>
#include <vector>

/// `xdg-open` opens a document's path or, for a MIME type, each argument (an address or a file),
/// through posix_spawnp with an argument vector. xdg-open gets one operand per run and never sees a
/// shell; it has no "--", so an operand starting with "-" is refused (B_BAD_VALUE) instead. Waits for
/// xdg-open to end. Exit status 0 is B_OK; 2 (file missing) B_ENTRY_NOT_FOUND; 3 (no application)
/// B_LAUNCH_FAILED_NO_PREFERRED_APP; other failures B_LAUNCH_FAILED; xdg-open missing
/// B_LAUNCH_FAILED_APP_NOT_FOUND. A MIME type without arguments cannot be opened by xdg-open:
/// B_LAUNCH_FAILED_NO_PREFERRED_APP.
class XdgOpenLaunchBackend : public LaunchBackend {
public:
    /// program names the opener; tests may point it at another program.
    explicit XdgOpenLaunchBackend(const char* program = "xdg-open");
    status_t LaunchDocument(const char* path, const std::vector<std::string>& args, team_id* team) override;
    status_t LaunchType(const char* mimeType, const std::vector<std::string>& args, team_id* team) override;

private:
    status_t RunOpener(const std::string& operand, team_id* team);
    std::string fProgram;
};
