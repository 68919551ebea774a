#pragma once
/// The desktop's side of one BWindow: a real window whose widgets mirror the window's views. The
/// window tells its peer what changed; what the user does comes back as messages posted to the
/// window's looper, so it is handled on the window's thread like every other message.

#include <interface/Rect.h>
#include <interface/ViewPeerState.h>
#include <support/SupportDefs.h>

#include <string>

/// Posted to the window when the user operated a view: the pointer "view" (the view), and the int32
/// "value" or the string "text" the user gave it.
inline constexpr uint32 kMsgViewPeerEvent = '_VPE';

/// Posted to the window when the user moved or resized the real window: the rect "frame", the new
/// content area in desktop coordinates.
inline constexpr uint32 kMsgWindowPeerFrame = '_WPF';

/// Every operation may be called from any thread; a peer does the desktop's work on its own thread.
class WindowPeer {
public:
    /// Closes the real window.
    virtual ~WindowPeer();
    virtual void SetVisible(bool visible) = 0;
    virtual void SetTitle(const std::string& title) = 0;
    /// The content area in desktop coordinates.
    virtual void SetFrame(BRect frame) = 0;
    /// Shows a view as `state` describes it: creates its widget the first time, updates it later.
    /// A view's parent is always shown before the view.
    virtual void UpdateView(const ViewPeerState& state) = 0;
    /// Takes the widget of `view` and those of its children away.
    virtual void RemoveView(const void* view) = 0;
};
