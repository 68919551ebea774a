#pragma once
/// BHandler: an object that receives messages inside a looper's thread.

#include <app/AppDefs.h>

#include <string>

class BLooper;
class BMessage;

class BHandler {
public:
    explicit BHandler(const char* name = nullptr);
    /// Removes the handler from its looper, if it still belongs to one.
    virtual ~BHandler();
    BHandler(const BHandler&) = delete;
    BHandler& operator=(const BHandler&) = delete;

    /// Handles one message. The default passes it to NextHandler(), and with no next handler
    /// answers a waiting sender with B_MESSAGE_NOT_UNDERSTOOD.
    virtual void MessageReceived(BMessage* message);

    /// The looper the handler belongs to, or NULL.
    BLooper* Looper() const;
    void SetName(const char* name);
    /// The name, or NULL when the handler has none.
    const char* Name() const;
    /// Where MessageReceived passes what it does not understand (by default the looper).
    void SetNextHandler(BHandler* handler);
    BHandler* NextHandler() const;

    /// Locks the handler's looper; false when it belongs to none.
    bool LockLooper();
    /// Unlocks the handler's looper.
    void UnlockLooper();

private:
    friend class BLooper;

    std::string fName;
    bool fHasName = false;
    BLooper* fLooper = nullptr;
    BHandler* fNextHandler = nullptr;
};
