#pragma once
/// BControl: a view with a label and a value that tells its target when it is operated.

#include <app/Invoker.h>
#include <interface/View.h>

#include <string>

/// Values of two-state controls.
enum {
    B_CONTROL_OFF = 0,
    B_CONTROL_ON = 1,
};

class BControl : public BView, public BInvoker {
public:
    /// Takes over `message` (may be null). The target stays unset until the control is added to a
    /// window; then, if still unset, it becomes the window.
    BControl(BRect frame, const char* name, const char* label, BMessage* message, uint32 resizingMode,
             uint32 flags);
    ~BControl() override;

    /// The label, or null when the control has none.
    const char* Label() const;
    virtual void SetLabel(const char* label);
    int32 Value() const { return fValue; }
    virtual void SetValue(int32 value);
    bool IsEnabled() const { return fEnabled; }
    virtual void SetEnabled(bool enabled);

    /// Sends a copy of `message` (null: the control's message) with the fields "when" (int64, the
    /// system time) and "source" (pointer, this control) added. B_BAD_VALUE without a message.
    status_t Invoke(BMessage* message = nullptr) override;

    void AttachedToWindow() override;

protected:
    void GetPeerState(ViewPeerState* state) const override;
    /// The user set the value "value": the control takes it and is invoked.
    void PeerEvent(BMessage* event) override;

private:
    std::string fLabel;
    bool fHasLabel;
    int32 fValue = B_CONTROL_OFF;
    bool fEnabled = true;
};
