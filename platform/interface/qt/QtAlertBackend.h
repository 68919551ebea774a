#pragma once
/// Alerts as real modal dialogs: the title, the text, the icon of the alert type and the buttons in
/// their order, each with its shortcut key; Escape chooses the escape button.

#include <interface/AlertBackend.h>

class QtAlertBackend : public AlertBackend {
public:
    int32 Show(const AlertRequest& request) override;
};
