/*
 * Ties a looper, its top views and a desktop peer together. The first Show creates the peer, fills
 * it from the view tree and starts the thread; from then on frame, title and visibility changes
 * are passed on to the peer, and DispatchMessage brings the user's actions back to the window and
 * its views. fStateLock guards the frame, title, show level and peer pointer. It is not recursive,
 * so code that calls into the views or uses Frame(), Bounds(), Title() or Peer() must run without
 * holding it.
 */
#include <interface/Window.h>

#include <app/Messenger.h>
#include <interface/Button.h>
#include <interface/DesktopBackend.h>
#include <interface/View.h>
#include <interface/WindowPeer.h>

#include <algorithm>
#include <cstring>

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BLooper(title, B_DISPLAY_PRIORITY), fFrame(frame), fTitle(title != nullptr ? title : ""), fType(type),
      fFlags(flags), fWorkspaces(workspace) {}

BWindow::~BWindow() {
    // The real window goes first, so the views leaving below do not update it one by one.
    std::unique_ptr<WindowPeer> peer;
    {
        // Once the pointer is moved out, Peer() returns null, so the views detached below find no
        // peer to call. Each deleted view takes itself out of fViews through RemoveSelf, which is
        // what ends the loop.
        std::lock_guard<std::mutex> guard(fStateLock);
        peer = std::move(fPeer);
    }
    peer.reset();
    while (!fViews.empty())
        delete fViews.back();
}

BRect BWindow::Frame() const {
    std::lock_guard<std::mutex> guard(fStateLock);
    return fFrame;
}

BRect BWindow::Bounds() const {
    std::lock_guard<std::mutex> guard(fStateLock);
    return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

void BWindow::MoveTo(BPoint where) {
    MoveTo(where.x, where.y);
}

void BWindow::MoveTo(float x, float y) {
    std::lock_guard<std::mutex> guard(fStateLock);
    fFrame.OffsetTo(x, y);
    if (fPeer)
        fPeer->SetFrame(fFrame);
}

void BWindow::MoveBy(float dx, float dy) {
    std::lock_guard<std::mutex> guard(fStateLock);
    fFrame.OffsetBy(dx, dy);
    if (fPeer)
        fPeer->SetFrame(fFrame);
}

void BWindow::ResizeTo(float width, float height) {
    BRect frame = Frame();
    ResizeBy(width - frame.Width(), height - frame.Height());
}

void BWindow::ResizeBy(float dw, float dh) {
    {
        std::lock_guard<std::mutex> guard(fStateLock);
        fFrame.right += dw;
        fFrame.bottom += dh;
        if (fPeer)
            fPeer->SetFrame(fFrame);
    }
    // The views are laid out outside the state lock: they tell the peer through Peer().
    LayOutViews(dw, dh);
}

void BWindow::LayOutViews(float dw, float dh) {
    if (dw == 0 && dh == 0)
        return;
    // The views move first, so FrameResized finds them already laid out for the new size.
    for (BView* view : fViews)
        view->FollowParent(dw, dh);
    BRect bounds = Bounds();
    FrameResized(bounds.Width(), bounds.Height());
}

void BWindow::FrameResized(float, float) {}

void BWindow::Show() {
    bool start;
    {
        std::lock_guard<std::mutex> guard(fStateLock);
        // The flag is tested and set under one lock, so a single call ever creates the peer and
        // runs the looper, however many times Show is called.
        start = !fStarted;
        fStarted = true;
    }
    if (start && !fOffDesktop) {
        // The views are filled in before the window appears, so it never shows half built.
        if (WindowPeer* peer = desktop_backend()->CreateWindowPeer(BMessenger(this))) {
            // The peer is filled before fPeer is set and without the lock, as FillPeer uses
            // Title() and Frame(), which take it.
            FillPeer(peer);
            std::lock_guard<std::mutex> guard(fStateLock);
            fPeer.reset(peer);
        }
    }
    {
        std::lock_guard<std::mutex> guard(fStateLock);
        // Shows and hides are counted, and the window is visible at 0 or below. From 0, two Hide
        // calls give 2; one Show gives 1, still hidden, and the second gives 0, visible again.
        fShowLevel--;
        if (fPeer)
            fPeer->SetVisible(fShowLevel <= 0);
    }
    // A window's thread starts with its first Show, as on the platform.
    if (start)
        Run();
}

void BWindow::Hide() {
    std::lock_guard<std::mutex> guard(fStateLock);
    fShowLevel++;
    if (fPeer)
        fPeer->SetVisible(fShowLevel <= 0);
}

void BWindow::FillPeer(WindowPeer* peer) {
    peer->SetTitle(Title());
    peer->SetFrame(Frame());
    // The vector is used as a stack, so views go in reversed to come out in order. If the first of
    // two top views has two children, the order is first view, its two children, second view.
    std::vector<BView*> pending(fViews.rbegin(), fViews.rend());
    // Depth first, parents before their children, as the peer needs them.
    while (!pending.empty()) {
        BView* view = pending.back();
        pending.pop_back();
        ViewPeerState state;
        view->TakePeerState(&state);
        peer->UpdateView(state);
        for (int32 i = view->CountChildren() - 1; i >= 0; i--)
            pending.push_back(view->ChildAt(i));
    }
}

void BWindow::KeepOffDesktop() {
    // Show reads this only on its first call, so it has to be set before then.
    fOffDesktop = true;
}

void BWindow::SetDefaultButton(BButton* button) {
    BButton* previous = fDefaultButton;
    if (button != nullptr && button->Window() != this)
        return;
    // The new default is stored before either button is redrawn, so the states taken by Invalidate
    // already see it. Null leaves the window without a default button.
    fDefaultButton = button;
    if (previous != nullptr)
        previous->Invalidate();
    if (button != nullptr)
        button->Invalidate();
}

WindowPeer* BWindow::Peer() const {
    std::lock_guard<std::mutex> guard(fStateLock);
    return fPeer.get();
}

void BWindow::DispatchMessage(BMessage* message, BHandler* handler) {
    if (message->what == kMsgWindowPeerFrame) {
        BRect frame;
        // The real window is there already; only the kit's idea of it, and the views, follow.
        if (message->FindRect("frame", &frame) != B_OK)
            return;
        float dw, dh;
        {
            std::lock_guard<std::mutex> guard(fStateLock);
            // The change is worked out before fFrame is overwritten: going from 300 by 200 to 340
            // by 200 gives dw 40 and dh 0, and a pure move gives 0 for both, which LayOutViews
            // ignores.
            dw = frame.Width() - fFrame.Width();
            dh = frame.Height() - fFrame.Height();
            fFrame = frame;
        }
        LayOutViews(dw, dh);
        return;
    }
    if (message->what != kMsgViewPeerEvent) {
        BLooper::DispatchMessage(message, handler);
        return;
    }
    void* target = nullptr;
    if (message->FindPointer("view", &target) != B_OK)
        return;
    // The view may have left the window since the user touched its widget; only a view that is
    // still one of the window's handlers is called.
    for (int32 i = 0; BHandler* candidate = HandlerAt(i); i++) {
        auto* view = dynamic_cast<BView*>(candidate);
        // The pointer from the message is only compared, never followed. It is matched as a BView
        // pointer, the form GetPeerState puts in the state as the view's key.
        if (view != nullptr && static_cast<void*>(view) == target) {
            view->PeerEvent(message);
            return;
        }
    }
}

bool BWindow::IsHidden() const {
    std::lock_guard<std::mutex> guard(fStateLock);
    return fShowLevel > 0;
}

const char* BWindow::Title() const {
    std::lock_guard<std::mutex> guard(fStateLock);
    // The pointer leads into fTitle, so it holds only until the next SetTitle.
    return fTitle.c_str();
}

void BWindow::SetTitle(const char* title) {
    std::lock_guard<std::mutex> guard(fStateLock);
    fTitle = title != nullptr ? title : "";
    SetName(fTitle.c_str());
    if (fPeer)
        fPeer->SetTitle(fTitle);
}

void BWindow::AddChild(BView* view, BView* before) {
    if (view == nullptr || view->fParent != nullptr || view->fWindow != nullptr)
        return;
    auto at = std::find(fViews.begin(), fViews.end(), before);
    // The view is listed before Attach, so its AttachedToWindow can already find it among the
    // window's children.
    fViews.insert(at, view);
    view->Attach(this);
}

bool BWindow::RemoveChild(BView* view) {
    auto it = std::find(fViews.begin(), fViews.end(), view);
    if (view == nullptr || it == fViews.end())
        return false;
    view->Detach();
    fViews.erase(it);
    return true;
}

int32 BWindow::CountChildren() const {
    return int32(fViews.size());
}

BView* BWindow::ChildAt(int32 index) const {
    if (index < 0 || index >= CountChildren())
        return nullptr;
    return fViews[size_t(index)];
}

BView* BWindow::FindView(const char* name) const {
    if (name == nullptr)
        return nullptr;
    for (BView* view : fViews) {
        if (view->Name() != nullptr && strcmp(view->Name(), name) == 0)
            return view;
        if (BView* found = view->FindView(name))
            return found;
    }
    return nullptr;
}

void BWindow::Quit() {
    // Hiding has to come first: on the platform BLooper::Quit deletes the looper, so no member may
    // be used after it.
    Hide();
    BLooper::Quit();
}
