#pragma once
/// The one narrow seam between BRoster and whatever opens things for the user. The default is
/// XdgOpenLaunchBackend; tests install a RecordingLaunchBackend (with a LaunchBackendScope).

#include <kernel/OS.h>
#include <support/SupportDefs.h>

#include <string>
#include <vector>

/// One way of opening things for the user. Implementations must be callable from any thread.
class LaunchBackend {
public:
    virtual ~LaunchBackend();
    /// Opens the document at path (absolute) with its preferred application, passing args.
    virtual status_t LaunchDocument(const char* path, const std::vector<std::string>& args,
                                    team_id* team) = 0;
    /// Starts the preferred application of mimeType with args ("text/html" with an address opens
    /// the address).
    virtual status_t LaunchType(const char* mimeType, const std::vector<std::string>& args,
                                team_id* team) = 0;
};
