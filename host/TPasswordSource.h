#pragma once
/// TPasswordSource: where the host finds the passwords an archive add-on asks for (kMsgPasswordNeeded).
/// Each front end brings its own: kestrune-play a password file and a prompt on the terminal, the
/// desktop player a dialog.

#include <support/SupportDefs.h>

#include <algorithm>
#include <string>
#include <vector>

/// One question of the add-on.
struct TPasswordAsk {
    /// The archive, as the add-on names it (the path the host offered).
    std::string archive;
    /// Which ask for this archive it is, from 1.
    int32 attempt = 1;
    /// The last answer did not decrypt the archive.
    bool wrongBefore = false;
};

/// Answers the add-on's questions. Asked on the host's looper thread, while the add-on waits; it may
/// wait for a person, but never for the player core's own thread.
class TPasswordSource {
public:
    virtual ~TPasswordSource() {}
    /// The passwords to try for ask, in order (together one answer); false to give none, after which
    /// the add-on asks no more for that archive.
    virtual bool Answer(const TPasswordAsk& ask, std::vector<std::string>* passwords) = 0;
};

/// Overwrites a password's bytes before the string lets them go, so that freed memory holds none.
inline void wipe_password(std::string& password) {
    std::fill(password.begin(), password.end(), '\0');
    password.clear();
}
