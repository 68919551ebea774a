#pragma once
/// BView: a rectangle in a window (or in another view) that the window's looper hands messages to.
/// A view has a frame, a font to measure text with, children and a parent. A view with B_WILL_DRAW
/// draws in its Draw: what it draws there (rectangles, bitmaps) goes to its window's peer, which
/// shows it, and Invalidate has it drawn again. Drawing outside Draw is not kept.
///
/// As on the platform, call a view's functions with its window locked (or before it has a window).

#include <app/Handler.h>
#include <interface/Font.h>
#include <interface/GraphicsDefs.h>
#include <interface/Rect.h>
#include <interface/ViewPeerState.h>

#include <vector>

class BBitmap;
class BWindow;

/// Resizing modes: which parent edge each of a view's edges keeps its distance to when the parent
/// (or the window) is resized. One nibble per edge, from the top: the top, left, bottom and right
/// edge's rule, where 1 follows the parent's top, 2 its left, 3 its bottom, 4 its right and 5 its
/// centre; 0 counts as the left (or top) edge.
enum : uint32 {
    B_FOLLOW_NONE = 0,
    B_FOLLOW_LEFT = 0x0202,
    B_FOLLOW_RIGHT = 0x0404,
    B_FOLLOW_LEFT_RIGHT = 0x0204,
    B_FOLLOW_H_CENTER = 0x0505,
    B_FOLLOW_TOP = 0x1010,
    B_FOLLOW_BOTTOM = 0x3030,
    B_FOLLOW_TOP_BOTTOM = 0x1030,
    B_FOLLOW_V_CENTER = 0x5050,
    B_FOLLOW_LEFT_TOP = 0x1212,
    B_FOLLOW_ALL_SIDES = 0x1234,
};

/// View flags. B_FRAME_EVENTS asks for FrameResized calls; the others are kept, not acted on.
enum : uint32 {
    B_FULL_UPDATE_ON_RESIZE = 0x80000000UL,
    B_WILL_DRAW = 0x20000000UL,
    B_PULSE_NEEDED = 0x10000000UL,
    B_NAVIGABLE = 0x02000000UL,
    B_FRAME_EVENTS = 0x04000000UL,
};

class BView : public BHandler {
public:
    /// A view at `frame` in its parent's coordinates.
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    /// Deletes the children and leaves the parent.
    ~BView() override;

    /// Makes `child` the last child (or the one before `before`). A view that already has a parent
    /// or a window is not taken.
    void AddChild(BView* child, BView* before = nullptr);
    /// Takes `child` out of this view; false when it is not a child of this view.
    bool RemoveChild(BView* child);
    /// Takes the view out of its parent or window; false when it has neither.
    bool RemoveSelf();
    int32 CountChildren() const;
    /// The child at `index`, or null.
    BView* ChildAt(int32 index) const;
    /// The nearest view of that name in the subtree below this one, or null.
    BView* FindView(const char* name) const;
    /// The parent view; null for a top view of a window or a free view.
    BView* Parent() const { return fParent; }
    /// The window the view is in, or null.
    BWindow* Window() const { return fWindow; }

    /// The frame in the parent's coordinates.
    BRect Frame() const { return fFrame; }
    /// The view's own rectangle: (0, 0, width, height).
    BRect Bounds() const;
    void MoveTo(BPoint where);
    void MoveTo(float x, float y);
    void MoveBy(float dx, float dy);
    /// Gives the view a width and height (distances between the edges), keeping its left-top corner.
    void ResizeTo(float width, float height);
    void ResizeBy(float dw, float dh);
    /// The size the view would like; by default its current size.
    virtual void GetPreferredSize(float* width, float* height);
    /// Resizes the view to GetPreferredSize.
    virtual void ResizeToPreferred();

    /// Takes the properties `mask` names from `font`.
    void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
    void GetFont(BFont* font) const;
    /// The width of `string` in the view's font (0 for null).
    float StringWidth(const char* string) const;
    float StringWidth(const char* string, int32 length) const;
    /// The vertical metrics of the view's font.
    void GetFontHeight(font_height* height) const;

    /// Gives the view the keyboard (true) or takes it away (false). Only a view in a window takes it.
    virtual void MakeFocus(bool focus = true);
    /// The view has the keyboard.
    bool IsFocus() const;

    uint32 ResizingMode() const { return fResizingMode; }
    void SetResizingMode(uint32 mode) { fResizingMode = mode; }
    uint32 Flags() const { return fFlags; }

    /// Called when the view (or an ancestor) has been added to a window.
    virtual void AttachedToWindow();
    /// Called before the view (or an ancestor) leaves its window.
    virtual void DetachedFromWindow();
    /// Called after the view's size changed, for a view with B_FRAME_EVENTS.
    virtual void FrameResized(float newWidth, float newHeight);

    /// Draws the view (with B_WILL_DRAW) in its own coordinates; called on the window's thread
    /// whenever its window's desktop needs the view shown, and after Invalidate.
    virtual void Draw(BRect updateRect);
    /// Has the view drawn again.
    void Invalidate();
    void Invalidate(BRect rect);
    /// The colour the view is erased to before it draws. Until one is set the desktop's own shows.
    void SetViewColor(rgb_color color);
    void SetViewColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
    rgb_color ViewColor() const { return fViewColor; }
    /// The colour rectangles are drawn in.
    void SetHighColor(rgb_color color) { fHighColor = color; }
    void SetHighColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
    rgb_color HighColor() const { return fHighColor; }
    /// Fills `rect` (edges included) with the high colour.
    void FillRect(BRect rect);
    /// Outlines `rect` one pixel wide, on its edges, in the high colour.
    void StrokeRect(BRect rect);
    /// Draws the part `source` of `bitmap` scaled into `destination`; the other forms draw the whole
    /// bitmap into `destination`, or unscaled with its left-top corner at `where` (by default the
    /// view's origin). A bitmap that is null or not valid draws nothing.
    void DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination);
    void DrawBitmap(const BBitmap* bitmap, BRect destination);
    void DrawBitmap(const BBitmap* bitmap, BPoint where);
    void DrawBitmap(const BBitmap* bitmap);

protected:
    /// Describes the view for its window's peer on the desktop; subclasses add what they show.
    virtual void GetPeerState(ViewPeerState* state) const;
    /// Handles what the user did to the view's widget (a kMsgViewPeerEvent), on the window's thread.
    virtual void PeerEvent(BMessage* event);
    /// Tells the window's peer (when the window has one) that the view changed.
    void UpdatePeer();

private:
    friend class BWindow;

    /// The peer state with what Draw draws.
    void TakePeerState(ViewPeerState* state);
    /// Keeps one drawing operation while Draw runs for the peer.
    void Record(DrawOperation operation);
    /// Keeps a rectangle filled or stroked in the high colour; an invalid one draws nothing.
    void RecordRect(DrawOperation::Kind kind, BRect rect);

    void Attach(BWindow* window);
    void Detach();
    /// Moves the edges as the resizing mode says after the parent grew by (dw, dh).
    void FollowParent(float dw, float dh);
    /// The children follow a change of this view's size; FrameResized is called.
    void SizeChanged(float dw, float dh);

    BRect fFrame;
    uint32 fResizingMode;
    uint32 fFlags;
    BFont fFont;
    rgb_color fViewColor = {255, 255, 255, 255};
    bool fHasViewColor = false;
    rgb_color fHighColor = {0, 0, 0, 255};
    /// Where Draw's operations go while it runs for the peer; null otherwise.
    std::vector<DrawOperation>* fRecording = nullptr;
    BView* fParent = nullptr;
    BWindow* fWindow = nullptr;
    std::vector<BView*> fChildren;
};
