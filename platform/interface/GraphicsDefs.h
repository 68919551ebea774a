#pragma once
/// Graphics types of the Interface Kit.

#include "support/SupportDefs.h"

/// A colour with an alpha channel, one byte per component.
struct rgb_color {
    uint8 red;
    uint8 green;
    uint8 blue;
    uint8 alpha;
};
