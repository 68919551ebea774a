#pragma once
/// An alert backend for tests: records every alert and answers from a queue of chosen buttons.

#include <interface/AlertBackend.h>

#include <deque>
#include <mutex>
#include <vector>

/// Never blocks. Each Show records the request and answers with the next queued answer; with the
/// queue empty it answers as a user-less alert does (the escape button, else button 0).
/// Safe to use from several threads.
class ScriptedAlertBackend : public AlertBackend {
public:
    ScriptedAlertBackend() = default;

    int32 Show(const AlertRequest& request) override;

    /// Queues `index` as the answer of a later alert (first queued, first used). Any value is
    /// returned as it stands, so a test can also feed an index that has no button.
    void PushAnswer(int32 index);
    /// Every alert shown so far, oldest first.
    std::vector<AlertRequest> Alerts() const;
    /// The number of alerts shown so far.
    size_t CountAlerts() const;
    /// The most recent alert (an empty request when none was shown).
    AlertRequest LastAlert() const;
    /// Forgets the recorded alerts and the queued answers.
    void Clear();

private:
    mutable std::mutex fLock;
    std::vector<AlertRequest> fAlerts;
    std::deque<int32> fAnswers;
};
