#pragma once
/// BRoster (be_roster): what runs, and the launching of documents and MIME types.
///
/// Launching goes through one replaceable LaunchBackend (app/LaunchBackend.h). The default,
/// XdgOpenLaunchBackend, hands a document or an argument to `xdg-open`; tests install a
/// RecordingLaunchBackend instead.

#include <app/AppDefs.h>
#include <storage/StorageDefs.h>
#include <storage/entry_ref.h>

class BMessage;
class LaunchBackend;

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
    static LaunchBackend* SetLauncher(LaunchBackend* launcher);
    /// The launcher in use.
    static LaunchBackend* Launcher();
};

/// The roster.
extern const BRoster* be_roster;
