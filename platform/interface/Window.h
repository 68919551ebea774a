#pragma once
/// BWindow: a looper with a frame on the desktop, a title and views. The window's frame and
/// visibility are its own state, and its thread runs from the first Show on, as on the platform,
/// handling messages for the window and its views. On a desktop that shows windows the first Show
/// also makes the window's peer (interface/WindowPeer.h), a real window that mirrors the views;
/// what the user does there arrives as messages on the window's thread.

#include <app/Looper.h>
#include <interface/Rect.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class BButton;
class BView;
class WindowPeer;

/// Window kinds, with the platform's values.
enum window_type {
    B_UNTYPED_WINDOW = 0,
    B_TITLED_WINDOW = 1,
    B_MODAL_WINDOW = 3,
    B_DOCUMENT_WINDOW = 11,
    B_BORDERED_WINDOW = 20,
    B_FLOATING_WINDOW = 21,
};

/// Window flags, kept, not acted on.
enum : uint32 {
    B_NOT_MOVABLE = 0x00000001,
    B_NOT_CLOSABLE = 0x00000020,
    B_NOT_ZOOMABLE = 0x00000040,
    B_NOT_MINIMIZABLE = 0x00004000,
    B_ASYNCHRONOUS_CONTROLS = 0x00080000,
};

/// Workspaces.
enum : uint32 {
    B_CURRENT_WORKSPACE = 0,
    B_ALL_WORKSPACES = 0xffffffff,
};

class BWindow : public BLooper {
public:
    /// A hidden window whose content area is `frame` in desktop coordinates.
    BWindow(BRect frame, const char* title, window_type type, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    /// Deletes the window's views. Use Quit to get rid of a window whose thread runs.
    ~BWindow() override;

    /// The content area in desktop coordinates. Frame, Bounds and the moves may be called from any
    /// thread.
    BRect Frame() const;
    /// (0, 0, width, height).
    BRect Bounds() const;
    /// Moves the left-top corner of the content area to `where`.
    void MoveTo(BPoint where);
    void MoveTo(float x, float y);
    void MoveBy(float dx, float dy);
    /// Gives the content area a width and height (distances between the edges). The views follow as
    /// their resizing modes say, so call these with the window locked (or before its first Show).
    void ResizeTo(float width, float height);
    void ResizeBy(float dw, float dh);
    /// Called after the content area's size changed (by ResizeTo/ResizeBy or by the user), once the
    /// views have followed.
    virtual void FrameResized(float newWidth, float newHeight);

    /// Shows the window; the first Show starts its thread. Shows and hides nest: a window hidden
    /// twice needs two shows.
    virtual void Show();
    virtual void Hide();
    bool IsHidden() const;

    const char* Title() const;
    void SetTitle(const char* title);
    window_type Type() const { return fType; }
    uint32 Flags() const { return fFlags; }
    uint32 Workspaces() const { return fWorkspaces; }

    /// Makes `view` a top view of the window (the last one, or the one before `before`); the view and
    /// its children become handlers of the window. A view that has a parent or window is not taken.
    void AddChild(BView* view, BView* before = nullptr);
    /// Takes a top view out of the window; false when it is not one.
    bool RemoveChild(BView* view);
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    /// The first view of that name in the window, searched depth first, or null.
    BView* FindView(const char* name) const;

    /// The view that takes the keyboard (BView::MakeFocus), or null.
    BView* CurrentFocus() const { return fFocus; }
    /// The button Enter presses, wherever the keyboard is in the window (null: none). The button
    /// must be in the window.
    void SetDefaultButton(BButton* button);
    BButton* DefaultButton() const { return fDefaultButton; }

    /// Hides the window and ends its loop (see BLooper::Quit).
    void Quit() override;

    /// Hands a user's action on a view (kMsgViewPeerEvent) to that view, if it is still in the window,
    /// and takes the frame the user gave the real window (kMsgWindowPeerFrame).
    void DispatchMessage(BMessage* message, BHandler* handler) override;

    /// The real window on the desktop, or null when there is none (before the first Show, or on a
    /// desktop that shows no windows).
    WindowPeer* Peer() const;

protected:
    /// Keeps the window off the desktop: it gets no peer (a window that stands for a dialog the
    /// desktop shows its own way). Call before the first Show.
    void KeepOffDesktop();

private:
    friend class BView;

    /// Shows the window and all its views on the peer.
    void FillPeer(WindowPeer* peer);
    /// The top views follow a change of the content area's size.
    void LayOutViews(float dw, float dh);

    mutable std::mutex fStateLock;
    BRect fFrame;
    std::string fTitle;
    int32 fShowLevel = 1;
    bool fStarted = false;
    bool fOffDesktop = false;
    window_type fType;
    uint32 fFlags;
    uint32 fWorkspaces;
    std::vector<BView*> fViews;
    std::unique_ptr<WindowPeer> fPeer;
    // Touched with the window locked, as the views are.
    BView* fFocus = nullptr;
    BButton* fDefaultButton = nullptr;
};
