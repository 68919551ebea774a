#pragma once
/// BRoster (be_roster): what runs, and the launching of documents and MIME types.
///
/// Launching goes through one replaceable BLauncher. The default, BXdgOpenLauncher, hands a document
/// or an argument to `xdg-open` (through posix_spawnp, an argument vector, never a shell) and maps its
/// exit status to a status. Tests install a BRecordingLauncher instead, which records each launch
/// and answers a chosen status.

#include <app/AppDefs.h>
#include <storage/StorageDefs.h>
#include <storage/entry_ref.h>

#include <mutex>
#include <string>
#include <vector>

class BMessage;

/// app_info flags.
enum {
    B_SINGLE_LAUNCH = 0x0,
    B_MULTIPLE_LAUNCH = 0x1,
    B_EXCLUSIVE_LAUNCH = 0x2,
    B_LAUNCH_MASK = 0x3,
    B_BACKGROUND_APP = 0x4,
    B_ARGV_ONLY = 0x8,
};

/// What the roster knows about a running application.
struct app_info {
    app_info();
    thread_id thread;
    team_id team;
    port_id port;
    uint32 flags;
    /// The executable.
    entry_ref ref;
    /// The signature, NUL-terminated (B_MIME_TYPE_LENGTH bytes).
    char signature[B_MIME_TYPE_LENGTH];
};

/// One way of opening things for the user. Implementations must be callable from any thread.
class BLauncher {
public:
    virtual ~BLauncher();
    /// Opens the document at path (absolute) with its preferred application, passing args.
    virtual status_t LaunchDocument(const char* path, const std::vector<std::string>& args,
                                    team_id* team) = 0;
    /// Starts the preferred application of mimeType with args ("text/html" with an address opens
    /// the address).
    virtual status_t LaunchType(const char* mimeType, const std::vector<std::string>& args,
                                team_id* team) = 0;
};

/// The default launcher: `xdg-open` opens a document's path or, for a MIME type, each argument (an
/// address or a file). xdg-open gets one operand per run and never sees a shell; it has no "--", so
/// an operand starting with "-" is refused (B_BAD_VALUE) instead. Waits for xdg-open to end. Exit status 0 is
/// B_OK; 2 (file missing) B_ENTRY_NOT_FOUND; 3 (no application) B_LAUNCH_FAILED_NO_PREFERRED_APP;
/// other failures B_LAUNCH_FAILED; xdg-open missing B_LAUNCH_FAILED_APP_NOT_FOUND. A MIME type
/// without arguments cannot be opened by xdg-open: B_LAUNCH_FAILED_NO_PREFERRED_APP.
class BXdgOpenLauncher : public BLauncher {
public:
    /// program names the opener; tests may point it at another program.
    explicit BXdgOpenLauncher(const char* program = "xdg-open");
    status_t LaunchDocument(const char* path, const std::vector<std::string>& args, team_id* team) override;
    status_t LaunchType(const char* mimeType, const std::vector<std::string>& args, team_id* team) override;

private:
    status_t RunOpener(const std::string& operand, team_id* team);
    std::string fProgram;
};

/// A launcher for tests: records every launch and answers with a chosen status.
class BRecordingLauncher : public BLauncher {
public:
    struct Launch {
        /// true: a document (target is its path); false: a MIME type (target is the type).
        bool isDocument;
        std::string target;
        std::vector<std::string> args;
    };

    /// result is what every launch answers (B_OK, B_ALREADY_RUNNING, an error).
    explicit BRecordingLauncher(status_t result = B_OK);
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

/// Installs launcher for the scope of the object and puts the previous one back afterwards.
class BLauncherScope {
public:
    explicit BLauncherScope(BLauncher* launcher);
    ~BLauncherScope();
    BLauncherScope(const BLauncherScope&) = delete;
    BLauncherScope& operator=(const BLauncherScope&) = delete;

private:
    BLauncher* fPrevious;
};

/// Launch results: B_OK, B_ALREADY_RUNNING or an error, as the launcher answers. Linux openers start
/// no team the roster could name: *team receives -1.
class BRoster {
public:
    BRoster();
    ~BRoster();

    /// Opens the document ref names. With initialMessage (B_REFS_RECEIVED and the like) nothing more
    /// is passed: xdg-open takes no message.
    status_t Launch(const entry_ref* ref, const BMessage* initialMessage = nullptr,
                    team_id* team = nullptr) const;
    /// Opens the document ref names with arguments.
    status_t Launch(const entry_ref* ref, int argc, const char* const* args, team_id* team = nullptr) const;
    /// Starts the preferred application of mimeType.
    status_t Launch(const char* mimeType, const BMessage* initialMessage = nullptr,
                    team_id* team = nullptr) const;
    /// Starts the preferred application of mimeType with arguments.
    status_t Launch(const char* mimeType, int argc, const char* const* args, team_id* team = nullptr) const;

    /// Info about the application with this signature: be_app only, when it matches.
    status_t GetAppInfo(const char* signature, app_info* info) const;
    /// Info about the running application (team: this process only).
    status_t GetRunningAppInfo(team_id team, app_info* info) const;
    /// True when be_app has this signature.
    bool IsRunning(const char* signature) const;
    /// This process's team id when be_app has this signature, else -1.
    team_id TeamFor(const char* signature) const;

    /// Installs launcher (NULL: the default xdg-open launcher) for the whole process and returns the
    /// previous one; the roster does not own it.
    static BLauncher* SetLauncher(BLauncher* launcher);
    /// The launcher in use.
    static BLauncher* Launcher();
};

/// The roster.
extern const BRoster* be_roster;
