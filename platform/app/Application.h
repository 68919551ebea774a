#pragma once
/// BApplication: the program's main looper, with the program's signature. Its constructor sets the
/// global be_app; a program may also run without one.

#include <app/Looper.h>
#include <app/Messenger.h>

#include <string>

struct app_info;
class BResources;

class BApplication : public BLooper {
public:
    /// Becomes be_app. A second application object while one exists is refused (InitCheck).
    explicit BApplication(const char* signature);
    BApplication(const char* signature, status_t* error);
    /// Clears be_app.
    ~BApplication() override;

    /// B_OK, B_BAD_VALUE for a missing or malformed signature, B_ALREADY_RUNNING for a second
    /// application object.
    status_t InitCheck() const;
    /// Runs the message loop in the calling thread until Quit; returns that thread's id.
    thread_id Run() override;
    /// Makes Run return: on the loop's own thread after the current message, from another thread
    /// once the loop has ended. The object is not deleted.
    void Quit() override;

    /// The running program: its executable (from /proc/self/exe), signature, the thread that runs
    /// (or, before Run, constructed) the application, and the team (the process id).
    status_t GetAppInfo(app_info* info) const;
    /// The application's signature.
    const char* Signature() const;
    /// The resources of the running executable (/proc/self/exe), opened read-only once and owned by
    /// the library; NULL when the executable cannot be read or its resources are damaged. Works
    /// without an application object too.
    static BResources* AppResources();

private:
    std::string fSignature;
    status_t fInitStatus;
    thread_id fMainThread = -1;
};

/// The application object, or NULL when the program has none.
extern BApplication* be_app;
/// A messenger to be_app (invalid when there is none).
extern BMessenger be_app_messenger;
