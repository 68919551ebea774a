#pragma once
/// BSlider: a control whose value is a position between a minimum and a maximum.

#include <interface/Control.h>

class BSlider : public BControl {
public:
    BSlider(BRect frame, const char* name, const char* label, BMessage* message, int32 minValue,
            int32 maxValue, uint32 resizingMode = B_FOLLOW_LEFT_TOP,
            uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BSlider() override;

    /// Keeps the value inside the range.
    void SetValue(int32 value) override;
    void GetLimits(int32* minimum, int32* maximum) const;
    /// Changes the range (a maximum below the minimum is raised to it) and pulls the value inside.
    void SetLimits(int32 minimum, int32 maximum);

protected:
    void GetPeerState(ViewPeerState* state) const override;

private:
    int32 fMin;
    int32 fMax;
};
