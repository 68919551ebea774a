#pragma once
/// The one narrow seam between the Interface Kit and the desktop it would talk to: the screens, the
/// font metrics, where the Deskbar sits, what a file panel's user chooses and the desktop's own
/// icons. The default backend (HeadlessDesktopBackend) is a fixed desktop without a user; tests
/// install a ScriptedDesktopBackend; a program that shows windows asks for the desktop one
/// (interface/Desktop.h).
///
/// The Deskbar itself is not part of the backend: it is an application reached by scripting
/// (BMessenger to its signature), so whether it runs is whether such an application exists.

#include <interface/Deskbar.h>
#include <interface/FilePanelAnswer.h>
#include <interface/FilePanelRequest.h>
#include <interface/Font.h>
#include <interface/GraphicsDefs.h>
#include <interface/Rect.h>
#include <interface/StandardIcon.h>
#include <support/SupportDefs.h>

class BMessenger;
class WindowPeer;

/// The desktop. Every operation may be called from any thread at the same time.
class DesktopBackend {
public:
    virtual ~DesktopBackend();
    /// The frame of screen `id` in desktop coordinates; an invalid rectangle when there is none.
    virtual BRect ScreenFrame(screen_id id) = 0;
    /// The width of the first `length` bytes of `text` in `font`.
    virtual float StringWidth(const BFont& font, const char* text, int32 length) = 0;
    /// The vertical metrics of `font`.
    virtual void GetFontHeight(const BFont& font, font_height* height) = 0;
    /// Where the Deskbar sits; *expanded (when given) whether it is expanded.
    virtual deskbar_location DeskbarLocation(bool* expanded) = 0;
    /// Shows a file panel and blocks until its user chose or cancelled.
    virtual FilePanelAnswer RunFilePanel(const FilePanelRequest& request) = 0;
    /// A real window for the BWindow that `window` reaches, or null when this desktop shows none
    /// (the default). The caller owns the peer.
    virtual WindowPeer* CreateWindowPeer(const BMessenger& window);
    /// The desktop's picture for `which` at about `size` pixels (size > 0), or null when it has none
    /// (the default).
    virtual std::unique_ptr<BBitmap> StandardIcon(standard_icon which, int32 size);
};

/// Installs `backend` for every later desktop question and returns the one it replaces. The caller
/// keeps ownership and must keep it alive while it is installed; null reinstalls the headless one.
DesktopBackend* set_desktop_backend(DesktopBackend* backend);

/// The backend desktop questions go to now (never null).
DesktopBackend* desktop_backend();
