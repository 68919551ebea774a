#pragma once
/// The desktop's own pictures for common commands, so that a program's buttons look like the desktop's.

#include <interface/Bitmap.h>

#include <memory>

/// The commands a desktop has a standard picture for.
enum standard_icon {
    B_ICON_OPEN,
    B_ICON_PLAY,
    B_ICON_PAUSE,
    B_ICON_STOP,
    B_ICON_PREVIOUS,
    B_ICON_NEXT,
};

/// The desktop's picture for `which`, `size` pixels square or as near as the desktop draws it, in
/// B_RGBA32; null when the desktop has none (the headless desktop has none at all) or `size` is not
/// positive. Safe to call from any thread.
std::unique_ptr<BBitmap> get_standard_icon(standard_icon which, int32 size);
