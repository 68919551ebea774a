/*
 * Collects the content of an alert, then hands a copy of it to the alert backend and deletes the
 * alert. Both forms of Go() take the AlertRequest snapshot first, because no member may be touched
 * after the deletion. One form blocks for the answer; the other waits on a detached thread and
 * reports through the invoker.
 */
#include <interface/Alert.h>

#include <app/Invoker.h>
#include <app/Message.h>
#include <interface/AlertBackend.h>

#include <memory>
#include <thread>

BAlert::BAlert(const char* title, const char* text, const char* button0Label, const char* button1Label,
               const char* button2Label, button_width widthStyle, alert_type type) {
    Init(title, text, button0Label, button1Label, button2Label, widthStyle, B_EVEN_SPACING, type);
}

BAlert::BAlert(const char* title, const char* text, const char* button0Label, const char* button1Label,
               const char* button2Label, button_width widthStyle, button_spacing spacing, alert_type type) {
    Init(title, text, button0Label, button1Label, button2Label, widthStyle, spacing, type);
}

BAlert::~BAlert() {}

void BAlert::Init(const char* title, const char* text, const char* label0, const char* label1,
                  const char* label2, button_width width, button_spacing spacing, alert_type type) {
    fTitle = title != nullptr ? title : "";
    fText = text != nullptr ? text : "";
    const char* labels[3] = {label0, label1, label2};
    // Buttons fill from the left; a missing label ends the row.
    for (const char* label : labels) {
        // With labels "OK", null, "Cancel" the count ends at 1 and "Cancel" is dropped, so indexes
        // below fButtonCount always have a label.
        if (label == nullptr)
            break;
        fLabels[fButtonCount++] = label;
    }
    fWidth = width;
    fSpacing = spacing;
    fType = type;
}

void BAlert::SetShortcut(int32 index, char key) {
    // Checked against the buttons present, not the array size, so shortcuts must be set after
    // Init() has counted the labels.
    if (index >= 0 && index < fButtonCount)
        fShortcuts[index] = key;
}

char BAlert::Shortcut(int32 index) const {
    if (index >= 0 && index < fButtonCount)
        return fShortcuts[index];
    return 0;
}

const char* BAlert::ButtonLabel(int32 index) const {
    if (index >= 0 && index < fButtonCount)
        return fLabels[index].c_str();
    return nullptr;
}

AlertRequest BAlert::Request() const {
    AlertRequest request;
    request.title = fTitle;
    request.text = fText;
    for (int32 i = 0; i < fButtonCount; i++) {
        request.labels.push_back(fLabels[i]);
        request.shortcuts.push_back(fShortcuts[i]);
    }
    request.type = fType;
    request.width = fWidth;
    request.spacing = fSpacing;
    return request;
}

int32 BAlert::Go() {
    AlertRequest request = Request();
    // The alert closes once a button is chosen, and a closed alert deletes itself.
    delete this;
    return alert_backend()->Show(request);
}

status_t BAlert::Go(BInvoker* invoker) {
    AlertRequest request = Request();
    delete this;
    // Takes ownership here; the invoker then moves into the thread's closure and is destroyed with
    // it, on the early return too.
    std::unique_ptr<BInvoker> owned(invoker);
    // The alert runs on a thread of its own, as the platform's alert window does, so the caller
    // goes on at once.
    std::thread([request = std::move(request), owned = std::move(owned)]() {
        int32 which = alert_backend()->Show(request);
        if (owned == nullptr || owned->Message() == nullptr)
            return;
        // Works on a copy so that "which" is not added to the invoker's own message. The result is
        // not filtered, so a -1 from the backend is sent as well.
        BMessage message(*owned->Message());
        message.AddInt32("which", which);
        owned->Invoke(&message);
    }).detach();
    return B_OK;
}
