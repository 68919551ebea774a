/*
 * Holds the view tree and turns a view into a value its window's peer can show. Attach and Detach
 * walk a subtree into and out of a window; in between, setters such as MoveTo and SetViewColor end
 * in UpdatePeer, which takes a full ViewPeerState, running Draw to record its operations, and
 * hands it to the peer. Without a window or a peer those setters change only members, and the
 * state is taken later. Size changes run down the tree through SizeChanged and FollowParent.
 */
#include <interface/View.h>

#include <interface/Bitmap.h>
#include <interface/Button.h>
#include <interface/Window.h>
#include <interface/WindowPeer.h>

#include <algorithm>
#include <cstring>

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fFrame(frame), fResizingMode(resizingMode), fFlags(flags), fFont(*be_plain_font) {}

BView::~BView() {
    // If the view is still in a window, this runs BView's own DetachedFromWindow and not a
    // subclass's, because the subclass part is already destroyed.
    RemoveSelf();
    // Children go first, each leaving this view on its way out.
    while (!fChildren.empty())
        delete fChildren.back();
}

void BView::AddChild(BView* child, BView* before) {
    if (child == nullptr || child == this || child->fParent != nullptr || child->fWindow != nullptr)
        return;
    // A null `before`, or one that is not a child here, finds the end, so the child goes last.
    auto at = std::find(fChildren.begin(), fChildren.end(), before);
    fChildren.insert(at, child);
    child->fParent = this;
    if (fWindow != nullptr)
        child->Attach(fWindow);
}

bool BView::RemoveChild(BView* child) {
    auto it = std::find(fChildren.begin(), fChildren.end(), child);
    if (child == nullptr || it == fChildren.end())
        return false;
    // Detach runs while the parent link still stands, so DetachedFromWindow can use both Parent()
    // and Window().
    if (child->fWindow != nullptr)
        child->Detach();
    fChildren.erase(it);
    child->fParent = nullptr;
    return true;
}

bool BView::RemoveSelf() {
    if (fParent != nullptr)
        return fParent->RemoveChild(this);
    if (fWindow != nullptr)
        return fWindow->RemoveChild(this);
    return false;
}

int32 BView::CountChildren() const {
    return int32(fChildren.size());
}

BView* BView::ChildAt(int32 index) const {
    if (index < 0 || index >= CountChildren())
        return nullptr;
    return fChildren[size_t(index)];
}

BView* BView::FindView(const char* name) const {
    if (name == nullptr)
        return nullptr;
    // Each child's whole subtree is searched before the next child, so a match deep under the
    // first child wins over a second child of the same name.
    for (BView* child : fChildren) {
        if (child->Name() != nullptr && strcmp(child->Name(), name) == 0)
            return child;
        if (BView* found = child->FindView(name))
            return found;
    }
    return nullptr;
}

BRect BView::Bounds() const {
    return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

void BView::MoveTo(BPoint where) {
    fFrame.OffsetTo(where.x, where.y);
    UpdatePeer();
}

void BView::MoveTo(float x, float y) {
    fFrame.OffsetTo(x, y);
    UpdatePeer();
}

void BView::MoveBy(float dx, float dy) {
    fFrame.OffsetBy(dx, dy);
    UpdatePeer();
}

void BView::ResizeTo(float width, float height) {
    ResizeBy(width - fFrame.Width(), height - fFrame.Height());
}

void BView::ResizeBy(float dw, float dh) {
    fFrame.right += dw;
    fFrame.bottom += dh;
    UpdatePeer();
    SizeChanged(dw, dh);
}

namespace {

// Where an edge that keeps to `rule` goes when its parent grew by `grown` along that axis.
float edge_shift(uint32 rule, float grown) {
    switch (rule) {
    case 3: // the bottom
    case 4: // the right
        return grown;
    case 5:
        return grown / 2;
    default:
        return 0;
    }
}

} // namespace

void BView::FollowParent(float dw, float dh) {
    // Each edge shifts by its own nibble. Mode 0x1214 (left-right and top) with a parent 40 wider
    // and 10 taller moves only the right edge, by 40, so the view widens. Under B_FOLLOW_H_CENTER
    // both side edges move by 20, so the view shifts and keeps its width.
    const uint32 mode = fResizingMode;
    BRect frame = fFrame;
    frame.top += edge_shift((mode >> 12) & 0xf, dh);
    frame.left += edge_shift((mode >> 8) & 0xf, dw);
    frame.bottom += edge_shift((mode >> 4) & 0xf, dh);
    frame.right += edge_shift(mode & 0xf, dw);
    if (frame == fFrame)
        return;
    const float grownW = frame.Width() - fFrame.Width();
    const float grownH = frame.Height() - fFrame.Height();
    fFrame = frame;
    UpdatePeer();
    // A view that only moved leaves its children alone, as their frames are in its coordinates.
    if (grownW != 0 || grownH != 0)
        SizeChanged(grownW, grownH);
}

void BView::SizeChanged(float dw, float dh) {
    if (dw == 0 && dh == 0)
        return;
    for (BView* child : fChildren)
        child->FollowParent(dw, dh);
    if (fFlags & B_FRAME_EVENTS)
        FrameResized(fFrame.Width(), fFrame.Height());
}

void BView::FrameResized(float, float) {}

void BView::GetPreferredSize(float* width, float* height) {
    if (width != nullptr)
        *width = fFrame.Width();
    if (height != nullptr)
        *height = fFrame.Height();
}

void BView::ResizeToPreferred() {
    float width = 0;
    float height = 0;
    GetPreferredSize(&width, &height);
    ResizeTo(width, height);
}

void BView::SetFont(const BFont* font, uint32 mask) {
    if (font == nullptr)
        return;
    if ((mask & B_FONT_ALL) == B_FONT_ALL) {
        fFont = *font;
        return;
    }
    // The whole font is taken and the old size put back; B_FONT_SIZE below may then replace that
    // size.
    if (mask & B_FONT_FAMILY_AND_STYLE) {
        float size = fFont.Size();
        fFont = *font;
        fFont.SetSize(size);
    }
    if (mask & B_FONT_SIZE)
        fFont.SetSize(font->Size());
}

void BView::GetFont(BFont* font) const {
    if (font != nullptr)
        *font = fFont;
}

float BView::StringWidth(const char* string) const {
    return fFont.StringWidth(string);
}

float BView::StringWidth(const char* string, int32 length) const {
    return fFont.StringWidth(string, length);
}

void BView::GetFontHeight(font_height* height) const {
    fFont.GetHeight(height);
}

void BView::AttachedToWindow() {}

void BView::GetPeerState(ViewPeerState* state) const {
    state->kind = ViewPeerState::kPlain;
    state->view = this;
    state->parent = fParent;
    state->frame = fFrame;
    state->focused = IsFocus();
}

void BView::MakeFocus(bool focus) {
    if (fWindow == nullptr || focus == IsFocus())
        return;
    // fFocus changes before either peer update, because GetPeerState reads it through IsFocus. The
    // view that lost the keyboard is updated too, or its widget would still count as focused.
    BView* previous = fWindow->fFocus;
    fWindow->fFocus = focus ? this : nullptr;
    if (previous != nullptr && previous != this)
        previous->UpdatePeer();
    UpdatePeer();
}

bool BView::IsFocus() const {
    return fWindow != nullptr && fWindow->fFocus == this;
}

void BView::PeerEvent(BMessage*) {}

void BView::UpdatePeer() {
    WindowPeer* peer = fWindow != nullptr ? fWindow->Peer() : nullptr;
    if (peer == nullptr)
        return;
    ViewPeerState state;
    TakePeerState(&state);
    peer->UpdateView(state);
}

void BView::TakePeerState(ViewPeerState* state) {
    // The virtual GetPeerState fills in what a subclass shows, then Draw runs with fRecording
    // pointing into the same state. Draw must not call Invalidate, SetViewColor or anything else
    // that ends in UpdatePeer: with a peer present that would come back here and run Draw again.
    GetPeerState(state);
    state->viewColor = fViewColor;
    state->hasViewColor = fHasViewColor;
    if ((fFlags & B_WILL_DRAW) == 0)
        return;
    fRecording = &state->drawing;
    Draw(Bounds());
    fRecording = nullptr;
}

void BView::Draw(BRect) {}

void BView::Invalidate() {
    UpdatePeer();
}

void BView::Invalidate(BRect) {
    // The view is drawn whole: its peer keeps no pixels to mend a part of.
    UpdatePeer();
}

void BView::SetViewColor(rgb_color color) {
    fViewColor = color;
    fHasViewColor = true;
    UpdatePeer();
}

void BView::SetViewColor(uint8 red, uint8 green, uint8 blue, uint8 alpha) {
    SetViewColor(rgb_color{red, green, blue, alpha});
}

void BView::SetHighColor(uint8 red, uint8 green, uint8 blue, uint8 alpha) {
    fHighColor = rgb_color{red, green, blue, alpha};
}

void BView::Record(DrawOperation operation) {
    if (fRecording != nullptr)
        fRecording->push_back(std::move(operation));
}

void BView::RecordRect(DrawOperation::Kind kind, BRect rect) {
    if (!rect.IsValid())
        return;
    DrawOperation operation;
    operation.kind = kind;
    operation.rect = rect;
    // The colour is copied, so a later SetHighColor affects only what is drawn after it.
    operation.color = fHighColor;
    Record(std::move(operation));
}

void BView::FillRect(BRect rect) {
    RecordRect(DrawOperation::kFillRect, rect);
}

void BView::StrokeRect(BRect rect) {
    RecordRect(DrawOperation::kStrokeRect, rect);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination) {
    // Outside Draw this returns before any pixels are copied.
    if (fRecording == nullptr || bitmap == nullptr || !bitmap->IsValid() || !source.IsValid() ||
        !destination.IsValid())
        return;
    // The pixels as they are now: the peer shows them later, on the desktop's thread.
    DrawOperation operation;
    operation.kind = DrawOperation::kBitmap;
    operation.rect = destination;
    operation.source = source;
    operation.bitmap = drawn_bitmap(*bitmap);
    Record(std::move(operation));
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect destination) {
    if (bitmap != nullptr)
        DrawBitmap(bitmap, bitmap->Bounds(), destination);
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where) {
    if (bitmap == nullptr)
        return;
    BRect destination = bitmap->Bounds();
    // Only the corner moves, so nothing is scaled: bounds (0, 0, 31, 31) at (10, 5) become (10, 5,
    // 41, 36).
    destination.OffsetTo(where.x, where.y);
    DrawBitmap(bitmap, bitmap->Bounds(), destination);
}

void BView::DrawBitmap(const BBitmap* bitmap) {
    DrawBitmap(bitmap, BPoint(0, 0));
}

void BView::DetachedFromWindow() {}

void BView::Attach(BWindow* window) {
    // fWindow is set first because AttachedToWindow and UpdatePeer depend on it. The hook runs
    // before the update, so what it changes is in the state the peer gets last.
    fWindow = window;
    // Messages a view does not understand go up the view tree, then to the window.
    SetNextHandler(nullptr);
    window->AddHandler(this);
    SetNextHandler(fParent != nullptr ? static_cast<BHandler*>(fParent) : static_cast<BHandler*>(window));
    AttachedToWindow();
    // A parent's widget exists before its children's.
    UpdatePeer();
    for (BView* child : fChildren)
        child->Attach(window);
}

// Children leave first, the reverse of Attach, and fWindow stays set until the end because each
// step here needs it. The focus and default button are cleared so that the window keeps no pointer
// to a view that has left and may be deleted.
void BView::Detach() {
    for (BView* child : fChildren)
        child->Detach();
    DetachedFromWindow();
    if (fWindow->fFocus == this)
        fWindow->fFocus = nullptr;
    if (static_cast<BView*>(fWindow->fDefaultButton) == this)
        fWindow->fDefaultButton = nullptr;
    if (WindowPeer* peer = fWindow->Peer())
        peer->RemoveView(this);
    fWindow->RemoveHandler(this);
    SetNextHandler(nullptr);
    fWindow = nullptr;
}
