#include <interface/Window.h>

#include <interface/View.h>

#include <algorithm>
#include <cstring>

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BLooper(title, B_DISPLAY_PRIORITY), fFrame(frame), fTitle(title != nullptr ? title : ""), fType(type),
      fFlags(flags), fWorkspaces(workspace) {}

BWindow::~BWindow() {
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
}

void BWindow::MoveBy(float dx, float dy) {
    std::lock_guard<std::mutex> guard(fStateLock);
    fFrame.OffsetBy(dx, dy);
}

void BWindow::ResizeTo(float width, float height) {
    std::lock_guard<std::mutex> guard(fStateLock);
    fFrame.right = fFrame.left + width;
    fFrame.bottom = fFrame.top + height;
}

void BWindow::ResizeBy(float dw, float dh) {
    std::lock_guard<std::mutex> guard(fStateLock);
    fFrame.right += dw;
    fFrame.bottom += dh;
}

void BWindow::Show() {
    bool start;
    {
        std::lock_guard<std::mutex> guard(fStateLock);
        fShowLevel--;
        start = !fStarted;
        fStarted = true;
    }
    // A window's thread starts with its first Show, as on the platform.
    if (start)
        Run();
}

void BWindow::Hide() {
    std::lock_guard<std::mutex> guard(fStateLock);
    fShowLevel++;
}

bool BWindow::IsHidden() const {
    std::lock_guard<std::mutex> guard(fStateLock);
    return fShowLevel > 0;
}

const char* BWindow::Title() const {
    std::lock_guard<std::mutex> guard(fStateLock);
    return fTitle.c_str();
}

void BWindow::SetTitle(const char* title) {
    std::lock_guard<std::mutex> guard(fStateLock);
    fTitle = title != nullptr ? title : "";
    SetName(fTitle.c_str());
}

void BWindow::AddChild(BView* view, BView* before) {
    if (view == nullptr || view->fParent != nullptr || view->fWindow != nullptr)
        return;
    auto at = std::find(fViews.begin(), fViews.end(), before);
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
    Hide();
    BLooper::Quit();
}
