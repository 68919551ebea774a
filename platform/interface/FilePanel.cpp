#include <interface/FilePanel.h>

#include <app/Application.h>
#include <app/Handler.h>
#include <app/Message.h>
#include <interface/DesktopBackend.h>
#include <interface/Window.h>
#include <storage/Node.h>

#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace {

constexpr uint32 kMsgRunPanel = 'fpRN';

uint32 flavor_of(const struct stat& st) {
    if (S_ISLNK(st.st_mode))
        return B_SYMLINK_NODE;
    if (S_ISDIR(st.st_mode))
        return B_DIRECTORY_NODE;
    return B_FILE_NODE;
}

// The panel owns its window, so a quit request (a close box) only hides the panel; quitting the
// window would leave the panel with a deleted one.
class PanelWindow : public BWindow {
public:
    PanelWindow(BFilePanel* panel, bool modal)
        : BWindow(BRect(100, 100, 599, 399), panel->PanelMode() == B_SAVE_PANEL ? "Save" : "Open",
                  modal ? B_MODAL_WINDOW : B_TITLED_WINDOW, 0),
          fPanel(panel) {
        // What the user sees is the desktop's own file dialog, not this window.
        KeepOffDesktop();
    }

    bool QuitRequested() override {
        fPanel->Hide();
        return false;
    }

private:
    BFilePanel* fPanel;
};

} // namespace

BRefFilter::~BRefFilter() {}

// Lives in the panel's window and asks the desktop on the window's thread, so that the panel's
// thread (and its priority) is the one that waits for the user. The settings are shared with the
// thread that owns the panel, hence the lock.
class BFilePanel::Runner : public BHandler {
public:
    Runner(BFilePanel* panel) : BHandler("file panel"), fPanel(panel) {}

    void MessageReceived(BMessage* message) override {
        if (message->what != kMsgRunPanel) {
            BHandler::MessageReceived(message);
            return;
        }
        FilePanelRequest request;
        {
            std::lock_guard<std::mutex> guard(fLock);
            request.save = fPanel->fMode == B_SAVE_PANEL;
            request.directory = fDirectory;
            request.saveText = fSaveText;
            request.allowMultipleSelection = fAllowMultiple;
            request.buttonLabel = fButtonLabel;
            request.cancelLabel = fCancelLabel;
            request.directoriesOnly = (fFlavors & B_DIRECTORY_NODE) != 0 && (fFlavors & B_FILE_NODE) == 0;
            BRefFilter* filter = fFilter;
            uint32 flavors = fFlavors;
            request.offers = [filter, flavors](const std::string& path) {
                return Offers(path, filter, flavors);
            };
        }
        FilePanelAnswer answer = desktop_backend()->RunFilePanel(request);
        BMessage result = Result(answer);
        BMessenger target;
        bool hide;
        {
            std::lock_guard<std::mutex> guard(fLock);
            target = fTarget;
            hide = fHideWhenDone;
        }
        target.SendMessage(&result);
        if (hide)
            fPanel->Hide();
    }

    // The settings are copied first and the lock is let go before the filter runs: a filter may
    // well ask the panel something, and would otherwise wait for itself.
    BMessage Result(const FilePanelAnswer& answer) {
        uint32 defaultWhat = fPanel->fMode == B_SAVE_PANEL ? B_SAVE_REQUESTED : B_REFS_RECEIVED;
        BMessage result(defaultWhat);
        BRefFilter* filter;
        uint32 flavors;
        bool allowMultiple;
        {
            std::lock_guard<std::mutex> guard(fLock);
            if (fMessage)
                result = *fMessage;
            filter = fFilter;
            flavors = fFlavors;
            allowMultiple = fAllowMultiple;
        }
        bool chosen = !answer.cancelled;
        if (chosen && fPanel->fMode == B_OPEN_PANEL) {
            int32 count = 0;
            for (const std::string& path : answer.paths) {
                if (!allowMultiple && count == 1)
                    break;
                if (Offers(path, filter, flavors)) {
                    entry_ref ref;
                    ref.set_path(path.c_str());
                    result.AddRef("refs", &ref);
                    count++;
                }
            }
            // Nothing the panel would have offered was chosen.
            chosen = count > 0;
        } else if (chosen) {
            entry_ref directory;
            chosen = !answer.name.empty() && directory.set_path(answer.directory.c_str()) == B_OK;
            if (chosen) {
                result.AddRef("directory", &directory);
                result.AddString("name", answer.name.c_str());
            }
        }
        if (chosen)
            return result;
        BMessage cancel(B_CANCEL);
        cancel.AddInt32("old_what", int32(result.what));
        cancel.AddPointer("source", fPanel);
        return cancel;
    }

    // Whether an open panel would have shown the entry at `path` at all.
    static bool Offers(const std::string& path, BRefFilter* filter, uint32 flavors) {
        entry_ref ref;
        struct stat st;
        if (ref.set_path(path.c_str()) != B_OK || lstat(path.c_str(), &st) != 0)
            return false;
        if ((flavor_of(st) & flavors) == 0)
            return false;
        if (filter == nullptr)
            return true;
        BNode node(path.c_str());
        return filter->Filter(&ref, &node, &st, "");
    }

    BFilePanel* fPanel;
    std::mutex fLock;
    BMessenger fTarget;
    std::unique_ptr<BMessage> fMessage;
    BRefFilter* fFilter = nullptr;
    std::string fDirectory;
    std::string fSaveText;
    std::string fButtonLabel;
    std::string fCancelLabel;
    uint32 fFlavors = B_FILE_NODE;
    bool fAllowMultiple = true;
    bool fHideWhenDone = true;
    bool fShowing = false;
};

BFilePanel::BFilePanel(file_panel_mode mode, BMessenger* target, const entry_ref* directory,
                       uint32 nodeFlavors, bool allowMultipleSelection, BMessage* message, BRefFilter* filter,
                       bool modal, bool hideWhenDone)
    : fMode(mode), fWindow(new PanelWindow(this, modal)), fRunner(new Runner(this)) {
    fRunner->fTarget = target != nullptr ? *target : be_app_messenger;
    if (message != nullptr)
        fRunner->fMessage = std::make_unique<BMessage>(*message);
    fRunner->fFilter = filter;
    if (directory != nullptr)
        fRunner->fDirectory = directory->path();
    fRunner->fFlavors = nodeFlavors != 0 ? nodeFlavors : uint32(B_FILE_NODE);
    fRunner->fAllowMultiple = allowMultipleSelection;
    fRunner->fHideWhenDone = hideWhenDone;
    fWindow->AddHandler(fRunner);
    // The panel's window runs from the start, hidden, so its thread exists before the first Show.
    fWindow->Run();
}

BFilePanel::~BFilePanel() {
    // Quit handles what is queued (an answer on its way) before the window goes.
    fWindow->Quit();
    delete fRunner;
}

void BFilePanel::Show() {
    {
        std::lock_guard<std::mutex> guard(fRunner->fLock);
        if (fRunner->fShowing)
            return;
        fRunner->fShowing = true;
    }
    fWindow->Show();
    BMessage run(kMsgRunPanel);
    fWindow->PostMessage(&run, fRunner);
}

void BFilePanel::Hide() {
    {
        std::lock_guard<std::mutex> guard(fRunner->fLock);
        if (!fRunner->fShowing)
            return;
        fRunner->fShowing = false;
    }
    fWindow->Hide();
}

bool BFilePanel::IsShowing() const {
    std::lock_guard<std::mutex> guard(fRunner->fLock);
    return fRunner->fShowing;
}

BMessenger BFilePanel::Messenger() const {
    std::lock_guard<std::mutex> guard(fRunner->fLock);
    return fRunner->fTarget;
}

void BFilePanel::SetTarget(BMessenger target) {
    std::lock_guard<std::mutex> guard(fRunner->fLock);
    fRunner->fTarget = target;
}

void BFilePanel::SetMessage(BMessage* message) {
    std::lock_guard<std::mutex> guard(fRunner->fLock);
    fRunner->fMessage = message != nullptr ? std::make_unique<BMessage>(*message) : nullptr;
}

void BFilePanel::SetRefFilter(BRefFilter* filter) {
    std::lock_guard<std::mutex> guard(fRunner->fLock);
    fRunner->fFilter = filter;
}

BRefFilter* BFilePanel::RefFilter() const {
    std::lock_guard<std::mutex> guard(fRunner->fLock);
    return fRunner->fFilter;
}

void BFilePanel::SetPanelDirectory(const char* path) {
    std::lock_guard<std::mutex> guard(fRunner->fLock);
    fRunner->fDirectory = path != nullptr ? path : "";
}

void BFilePanel::GetPanelDirectory(entry_ref* ref) const {
    if (ref == nullptr)
        return;
    std::lock_guard<std::mutex> guard(fRunner->fLock);
    ref->set_path(fRunner->fDirectory.c_str());
}

void BFilePanel::SetSaveText(const char* text) {
    std::lock_guard<std::mutex> guard(fRunner->fLock);
    fRunner->fSaveText = text != nullptr ? text : "";
}

void BFilePanel::SetButtonLabel(file_panel_button button, const char* label) {
    std::lock_guard<std::mutex> guard(fRunner->fLock);
    (button == B_DEFAULT_BUTTON ? fRunner->fButtonLabel : fRunner->fCancelLabel) =
        label != nullptr ? label : "";
}

void BFilePanel::SetHideWhenDone(bool hideWhenDone) {
    std::lock_guard<std::mutex> guard(fRunner->fLock);
    fRunner->fHideWhenDone = hideWhenDone;
}

bool BFilePanel::HidesWhenDone() const {
    std::lock_guard<std::mutex> guard(fRunner->fLock);
    return fRunner->fHideWhenDone;
}
