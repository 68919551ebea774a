/*
 * Fetches an icon from the desktop backend, turning an invalid bitmap into null so callers need
 * one check.
 */
#include <interface/StandardIcon.h>

#include <interface/DesktopBackend.h>

std::unique_ptr<BBitmap> get_standard_icon(standard_icon which, int32 size) {
    if (size <= 0)
        return nullptr;
    std::unique_ptr<BBitmap> icon = desktop_backend()->StandardIcon(which, size);
    if (icon != nullptr && !icon->IsValid())
        return nullptr;
    return icon;
}
