/*
 * Answers desktop queries from values set beforehand, all guarded by one mutex. Text widths and
 * font heights fall back on the fixed metrics of HeadlessDesktopBackend, and file panel requests
 * are recorded while their answers are taken from a queue.
 */
#include <interface/ScriptedDesktopBackend.h>

#include <cstring>

BRect ScriptedDesktopBackend::ScreenFrame(screen_id id) {
    std::lock_guard<std::mutex> guard(fLock);
    // Only the main screen exists here; another id gets the default rectangle, which is invalid.
    if (id.id != B_MAIN_SCREEN_ID.id)
        return BRect();
    return fScreen;
}

float ScriptedDesktopBackend::StringWidth(const BFont& font, const char* text, int32 length) {
    if (text != nullptr && length > 0) {
        // The key is the part of the text being measured, at most `length` bytes and ending at a
        // terminator: "Hello" with length 3 looks up "Hel", so a width set for "Hello" does not
        // apply.
        std::string key(text, strnlen(text, size_t(length)));
        std::lock_guard<std::mutex> guard(fLock);
        auto it = fWidths.find(key);
        if (it != fWidths.end())
            return it->second;
    }
    return HeadlessDesktopBackend::FixedStringWidth(font, text, length);
}

void ScriptedDesktopBackend::GetFontHeight(const BFont& font, font_height* height) {
    HeadlessDesktopBackend::FixedFontHeight(font, height);
}

deskbar_location ScriptedDesktopBackend::DeskbarLocation(bool* expanded) {
    std::lock_guard<std::mutex> guard(fLock);
    if (expanded != nullptr)
        *expanded = fExpanded;
    return fDeskbar;
}

FilePanelAnswer ScriptedDesktopBackend::RunFilePanel(const FilePanelRequest& request) {
    std::lock_guard<std::mutex> guard(fLock);
    // The request is recorded before the queue is checked, so a panel without a queued answer is
    // listed too.
    fRequests.push_back(request);
    if (fAnswers.empty())
        return FilePanelAnswer();
    FilePanelAnswer answer = fAnswers.front();
    fAnswers.pop_front();
    return answer;
}

void ScriptedDesktopBackend::SetScreenFrame(BRect frame) {
    std::lock_guard<std::mutex> guard(fLock);
    fScreen = frame;
}

void ScriptedDesktopBackend::SetStringWidth(const char* text, float width) {
    std::lock_guard<std::mutex> guard(fLock);
    fWidths[text != nullptr ? text : ""] = width;
}

void ScriptedDesktopBackend::SetDeskbarLocation(deskbar_location location, bool expanded) {
    std::lock_guard<std::mutex> guard(fLock);
    fDeskbar = location;
    fExpanded = expanded;
}

void ScriptedDesktopBackend::PushFilePanelAnswer(const FilePanelAnswer& answer) {
    std::lock_guard<std::mutex> guard(fLock);
    fAnswers.push_back(answer);
}

std::vector<FilePanelRequest> ScriptedDesktopBackend::FilePanelRequests() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fRequests;
}
