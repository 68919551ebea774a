#include <interface/Alert.h>

#include <interface/AlertBackend.h>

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
        if (label == nullptr)
            break;
        fLabels[fButtonCount++] = label;
    }
    fWidth = width;
    fSpacing = spacing;
    fType = type;
}

void BAlert::SetShortcut(int32 index, char key) {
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

int32 BAlert::Go() {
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
    // The alert closes once a button is chosen, and a closed alert deletes itself.
    delete this;
    return alert_backend()->Show(request);
}
