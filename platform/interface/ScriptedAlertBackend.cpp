/*
 * Records each alert request and answers it from a first-in, first-out queue. One mutex guards
 * both lists, so recording a request and taking its answer form a single step even with several
 * threads.
 */
#include <interface/ScriptedAlertBackend.h>

int32 ScriptedAlertBackend::Show(const AlertRequest& request) {
    std::lock_guard<std::mutex> guard(fLock);
    fAlerts.push_back(request);
    if (fAnswers.empty())
        return request.DefaultAnswer();
    int32 answer = fAnswers.front();
    fAnswers.pop_front();
    return answer;
}

void ScriptedAlertBackend::PushAnswer(int32 index) {
    std::lock_guard<std::mutex> guard(fLock);
    fAnswers.push_back(index);
}

// Returns a copy made under the lock, so alerts shown later do not change what the caller holds.
std::vector<AlertRequest> ScriptedAlertBackend::Alerts() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fAlerts;
}

size_t ScriptedAlertBackend::CountAlerts() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fAlerts.size();
}

AlertRequest ScriptedAlertBackend::LastAlert() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fAlerts.empty() ? AlertRequest() : fAlerts.back();
}

void ScriptedAlertBackend::Clear() {
    std::lock_guard<std::mutex> guard(fLock);
    fAlerts.clear();
    fAnswers.clear();
}
