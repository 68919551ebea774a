#pragma once
/// Graphics types of the Interface Kit.

#include <support/SupportDefs.h>

/// A colour with an alpha channel, one byte per component.
struct rgb_color {
    uint8 red;
    uint8 green;
    uint8 blue;
    uint8 alpha;
};

/// Pixel layouts of bitmaps, with the platform's values.
enum color_space {
    B_NO_COLOR_SPACE = 0x0000,
    B_GRAY1 = 0x0001,
    B_GRAY8 = 0x0002,
    B_CMAP8 = 0x0004,
    B_RGB32 = 0x0008,
    B_RGBA32 = 0x2008,
};

/// Identifies a screen; B_MAIN_SCREEN_ID is the one the desktop starts on.
struct screen_id {
    int32 id;
};

/// The main screen.
inline constexpr screen_id B_MAIN_SCREEN_ID = {0};
