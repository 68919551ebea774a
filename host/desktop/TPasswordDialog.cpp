/*
 * Asks for one archive's password in a modal window and hands a single answer to another thread
 * through a shared TPasswordReply. OK gives the typed text; Cancel, the close box and the
 * destructor give a refusal, and whichever comes first stands. The reply is held by shared_ptr, so
 * a waiting thread that shares it can still read it after the window has deleted itself.
 */
#include <host/desktop/TPasswordDialog.h>

#include <host/TPlayerTexts.h>
#include <host/track_names.h>

#include <app/AppDefs.h>
#include <app/Message.h>
#include <interface/Button.h>
#include <interface/Screen.h>
#include <interface/StringView.h>
#include <interface/TextControl.h>
#include <interface/TextView.h>
#include <support/printable_text.h>

#include <cmath>

namespace {

constexpr float kWidth = 419;
constexpr float kHeight = 119;

} // namespace

TPasswordReply::~TPasswordReply() {
    wipe_password(fPassword);
}

void TPasswordReply::Give(bool given, const std::string& password) {
    std::lock_guard<std::mutex> lock(fLock);
    // Later answers are dropped here: after OK, the refusal from the destructor finds fAnswered
    // set and cannot replace the password.
    if (fAnswered)
        return;
    fAnswered = true;
    fGiven = given;
    if (given)
        fPassword = password;
    fChanged.notify_all();
}

bool TPasswordReply::Answered() const {
    std::lock_guard<std::mutex> lock(fLock);
    return fAnswered;
}

TPasswordDialog::TPasswordDialog(const TPlayerTexts& texts, const TPasswordAsk& ask,
                                 std::shared_ptr<TPasswordReply> reply)
    : BWindow(BRect(200, 200, 200 + kWidth, 200 + kHeight), "", B_MODAL_WINDOW, B_NOT_ZOOMABLE),
      fReply(std::move(reply)) {
    const std::string archive = printable_text(file_name_of(ask.archive));
    SetTitle(texts.Format("Password.Title", {archive}).c_str());
    AddChild(new BStringView(
        BRect(10, 10, kWidth - 10, 29), "prompt",
        texts.Format(ask.wrongBefore ? "Password.Wrong" : "Password.Prompt", {archive}).c_str()));
    fField = new BTextControl(BRect(10, 40, kWidth - 10, 63), "password", texts.Text("Password.Label"), "",
                              nullptr);
    fField->SetDivider(90);
    fField->TextView()->HideTyping(true);
    AddChild(fField);
    auto* cancel = new BButton(BRect(kWidth - 190, kHeight - 38, kWidth - 105, kHeight - 10), "cancel",
                               texts.Text("Password.Cancel"), new BMessage(kMsgCancel));
    auto* ok = new BButton(BRect(kWidth - 95, kHeight - 38, kWidth - 10, kHeight - 10), "ok",
                           texts.Text("Password.OK"), new BMessage(kMsgOk));
    AddChild(cancel);
    AddChild(ok);
    SetDefaultButton(ok);
    fField->MakeFocus(true);
    // Where a question is looked for: the middle of the screen, a little above.
    const BRect screen = BScreen().Frame();
    // An invalid frame leaves the window at its constructed place, 200, 200. On a frame from 0, 0
    // to 1919, 1079 the left edge is (1919 - 419) / 2 = 750 and the top (1079 - 119) / 3 = 320.
    if (screen.IsValid())
        MoveTo(std::floor(screen.left + (screen.Width() - kWidth) / 2),
               std::floor(screen.top + (screen.Height() - kHeight) / 3));
}

TPasswordDialog::~TPasswordDialog() {
    // Whatever happened, the one who asked is not left waiting.
    fReply->Give(false, std::string());
}

void TPasswordDialog::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kMsgOk: {
        std::string password = fField->Text();
        fReply->Give(true, password);
        // Give has stored its own copy by now, so wiping this one leaves the answer intact.
        wipe_password(password);
        // The field's copy goes too.
        fField->SetText("");
        // Quit deletes the window, so the field is emptied before it and no member may be touched
        // after it.
        Quit();
        break;
    }
    case kMsgCancel:
        fReply->Give(false, std::string());
        Quit();
        break;
    default:
        BWindow::MessageReceived(message);
    }
}

bool TPasswordDialog::QuitRequested() {
    fReply->Give(false, std::string());
    return true;
}
