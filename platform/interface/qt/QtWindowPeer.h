#pragma once
/// A BWindow as a real top-level widget, with one widget per view. Every call is carried over to
/// the GUI thread; what the user does is posted back to the window as a kMsgViewPeerEvent (or a
/// B_QUIT_REQUESTED for the close box, a B_SIMPLE_DATA with "refs" for dropped files).

#include <app/Messenger.h>
#include <interface/WindowPeer.h>

#include <map>

class QWidget;
class PeerWindowWidget;

class QtWindowPeer : public WindowPeer {
public:
    explicit QtWindowPeer(const BMessenger& window);
    ~QtWindowPeer() override;

    void SetVisible(bool visible) override;
    void SetTitle(const std::string& title) override;
    void SetFrame(BRect frame) override;
    void UpdateView(const ViewPeerState& state) override;
    void RemoveView(const void* view) override;

    /// The top-level widget (for tests and screenshots); touch it on the GUI thread only.
    QWidget* Widget() const;

private:
    struct Entry;
    QWidget* Create(const ViewPeerState& state, QWidget* parent);
    void Update(Entry& entry, const ViewPeerState& state);

    BMessenger fTarget;
    PeerWindowWidget* fWindow = nullptr;
    // Touched on the GUI thread only.
    std::map<const void*, Entry*> fViews;
};
