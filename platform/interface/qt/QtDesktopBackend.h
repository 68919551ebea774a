#pragma once
/// The real desktop: its screens, its fonts, its file dialog and its windows. The Deskbar does not
/// exist on Linux desktops; its place is answered as the headless desktop does.

#include <interface/DesktopBackend.h>

class QtDesktopBackend : public DesktopBackend {
public:
    BRect ScreenFrame(screen_id id) override;
    float StringWidth(const BFont& font, const char* text, int32 length) override;
    void GetFontHeight(const BFont& font, font_height* height) override;
    deskbar_location DeskbarLocation(bool* expanded) override;
    FilePanelAnswer RunFilePanel(const FilePanelRequest& request) override;
    WindowPeer* CreateWindowPeer(const BMessenger& window) override;
    /// The style's standard pixmaps (and so the icon theme's, where the desktop has one).
    std::unique_ptr<BBitmap> StandardIcon(standard_icon which, int32 size) override;
};
