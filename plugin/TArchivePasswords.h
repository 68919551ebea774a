#pragma once
/// TArchivePasswords: the passwords of the encrypted archives the add-on extracts from, asked of the
/// host when an entry needs one and kept for the run, in memory only.

#include <plugin/api/archive_failure.h>

#include <support/SupportDefs.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class BHandler;

/// Per archive (by its path as the host knows it): the password that worked last, how many answers
/// were wrong, and whether the host gave none. An entry that needs a password is tried with the one
/// that worked; when that fails, the host is asked (kMsgPasswordNeeded) and its answer tried (every
/// password it holds, in order: one answer), until an answer works, the host gives none, or
/// kMaxWrongAnswers answers were wrong: from then on the
/// archive's encrypted entries fail with "wrong password" without asking again. Passwords are never
/// written anywhere, and are wiped from memory when forgotten.
///
/// Thread-safe; the host is asked outside the lock.
class TArchivePasswords {
public:
    static constexpr int32 kMaxWrongAnswers = 3;
    /// How long the add-on waits for the host's answer; a person types it, so it is long.
    static constexpr bigtime_t kAnswerTimeout = 10 * 60 * 1000000LL;

    TArchivePasswords() = default;
    ~TArchivePasswords();
    TArchivePasswords(const TArchivePasswords&) = delete;
    TArchivePasswords& operator=(const TArchivePasswords&) = delete;

    /// One try at an entry: extracts it with password (null for none) and returns the status, with
    /// the failure in *failure.
    using TAttempt = std::function<status_t(const char* password, TArchiveFailure* failure)>;

    /// Extracts an entry of archive through attempt, with the password the archive needs, asking host
    /// (which may be null) for one as described above. The last attempt's status and failure.
    status_t Extract(const std::string& archive, BHandler* host, const TAttempt& attempt,
                     TArchiveFailure* failure);

    /// Forgets every password.
    void Clear();

private:
    struct TArchiveState {
        std::string password;
        int32 asked = 0;
        int32 wrong = 0;
        bool givenUp = false;
    };

    /// The host's answer to the ask number `attempt` for archive: the passwords to try, in order;
    /// false when it gave none.
    static bool Ask(BHandler* host, const std::string& archive, int32 attempt, bool wrongBefore,
                    std::vector<std::string>* answer);
    static void Wipe(std::string* text);
    static void Wipe(std::vector<std::string>* texts);

    std::mutex fLock;
    std::map<std::string, TArchiveState> fArchives;
};
