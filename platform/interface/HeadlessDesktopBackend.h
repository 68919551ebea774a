#pragma once
/// The default desktop backend: a fixed desktop with nobody in front of it.

#include <interface/DesktopBackend.h>

/// One screen, B_MAIN_SCREEN_ID, with the frame (0, 0, 1023, 767). Fonts have a fixed metric: every
/// character is half the font size wide, where a character is one UTF-8 sequence (a byte that is not
/// a continuation byte starts one), so a 12-point label of n characters is 6n pixels wide; the ascent
/// is 0.8, the descent 0.2 and the leading 0.1 of the size. The Deskbar is reported at
/// B_DESKBAR_RIGHT_TOP, not expanded (whether it runs is a separate matter). A file panel is
/// cancelled at once, since no user can choose. It has no standard icons: buttons show their labels.
class HeadlessDesktopBackend : public DesktopBackend {
public:
    BRect ScreenFrame(screen_id id) override;
    float StringWidth(const BFont& font, const char* text, int32 length) override;
    void GetFontHeight(const BFont& font, font_height* height) override;
    deskbar_location DeskbarLocation(bool* expanded) override;
    FilePanelAnswer RunFilePanel(const FilePanelRequest& request) override;

    /// The fixed width metric, shared with backends that fall back to it.
    static float FixedStringWidth(const BFont& font, const char* text, int32 length);
    /// The fixed height metric.
    static void FixedFontHeight(const BFont& font, font_height* height);
};
