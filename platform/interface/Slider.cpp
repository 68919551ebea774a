/*
 * Holds a control's value inside a range. The constructor and SetLimits both keep fMin <= fMax,
 * which std::clamp in SetValue requires.
 */
#include <interface/Slider.h>

#include <algorithm>

BSlider::BSlider(BRect frame, const char* name, const char* label, BMessage* message, int32 minValue,
                 int32 maxValue, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags), fMin(minValue),
      fMax(std::max(minValue, maxValue)) {
    BControl::SetValue(fMin);
}

BSlider::~BSlider() {}

void BSlider::SetValue(int32 value) {
    BControl::SetValue(std::clamp(value, fMin, fMax));
}

void BSlider::GetLimits(int32* minimum, int32* maximum) const {
    if (minimum != nullptr)
        *minimum = fMin;
    if (maximum != nullptr)
        *maximum = fMax;
}

void BSlider::SetLimits(int32 minimum, int32 maximum) {
    // A minimum of 20 with a maximum of 5 becomes the range 20 to 20.
    fMin = minimum;
    fMax = std::max(minimum, maximum);
    // Runs after both limits are stored: a value of 15 under new limits 0 to 10 becomes 10.
    SetValue(Value());
}

void BSlider::GetPeerState(ViewPeerState* state) const {
    BControl::GetPeerState(state);
    state->kind = ViewPeerState::kSlider;
    state->minimum = fMin;
    state->maximum = fMax;
}
