/*
 * Sets up the one application object a process may register, runs its message loop, and answers
 * questions about the running executable. The constructor checks the signature first and then
 * claims be_app and be_app_messenger under a mutex; the outcome stays in fInitStatus. Run lends
 * the calling thread to the looper, and Quit stops that loop, waiting for its end when called from
 * elsewhere. GetAppInfo and AppResources both go through /proc/self/exe, and the latter needs no
 * application object.
 */
#include <app/Application.h>

#include <app/Messenger.h>
#include <app/Roster.h>
#include <storage/Resources.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <strings.h>
#include <unistd.h>

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

namespace {

std::mutex& app_mutex() {
    static std::mutex mutex;
    return mutex;
}

// An application signature is a MIME type of the "application" supertype.
bool is_valid_signature(const char* signature) {
    static const char kPrefix[] = "application/";
    if (signature == nullptr)
        return false;
    size_t length = strlen(signature);
    // The prefix is 12 bytes long, so at least 13 are needed: "application/" alone is refused.
    if (length <= sizeof(kPrefix) - 1 || length >= B_MIME_TYPE_LENGTH)
        return false;
    if (strncasecmp(signature, kPrefix, sizeof(kPrefix) - 1) != 0)
        return false;
    for (const char* p = signature + sizeof(kPrefix) - 1; *p; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c <= ' ' || c >= 0x7F || strchr("/<>@,;:\"()[]?=\\", c) != nullptr)
            return false;
    }
    return true;
}

} // namespace

BApplication::BApplication(const char* signature) : BApplication(signature, nullptr) {}

BApplication::BApplication(const char* signature, status_t* error)
    : BLooper(signature), fSignature(signature ? signature : ""), fInitStatus(B_OK) {
    fMainThread = find_thread(nullptr);
    if (!is_valid_signature(signature)) {
        fInitStatus = B_BAD_VALUE;
    } else {
        std::lock_guard<std::mutex> lock(app_mutex());
        if (be_app != nullptr) {
            fInitStatus = B_ALREADY_RUNNING;
        } else {
            be_app = this;
            be_app_messenger = BMessenger(nullptr, this);
        }
    }
    if (error != nullptr)
        *error = fInitStatus;
}

BApplication::~BApplication() {
    std::lock_guard<std::mutex> lock(app_mutex());
    // A second object that was refused must not clear the globals of the registered one.
    if (be_app == this) {
        be_app = nullptr;
        be_app_messenger = BMessenger();
    }
}

status_t BApplication::InitCheck() const {
    return fInitStatus;
}

const char* BApplication::Signature() const {
    return fSignature.c_str();
}

thread_id BApplication::Run() {
    if (Thread() >= 0 && BLooper::LooperForThread(Thread()) == this)
        return B_ALREADY_RUNNING;
    // Replaces the thread noted by the constructor, since Run may be called from a different one.
    fMainThread = find_thread(nullptr);
    RunLoopInCallingThread();
    return fMainThread;
}

void BApplication::Quit() {
    if (StopLoop())
        return;
    // The loop needs the lock to finish; a caller that locked before quitting gives it up.
    while (IsLocked())
        Unlock();
    WaitForLoopEnd();
}

status_t BApplication::GetAppInfo(app_info* info) const {
    if (info == nullptr)
        return B_BAD_VALUE;
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length < 0)
        return status_from_errno(errno);
    // readlink adds no terminator; the buffer size passed above leaves one byte for it.
    path[length] = '\0';
    entry_ref ref;
    status_t status = ref.set_path(path);
    if (status != B_OK)
        return status;
    info->thread = fMainThread;
    info->team = team_id(getpid());
    info->port = -1;
    info->flags = B_MULTIPLE_LAUNCH;
    info->ref = ref;
    // The copy below stops one byte short of the array, so this zero fill guarantees the
    // terminating NUL.
    memset(info->signature, 0, sizeof(info->signature));
    strncpy(info->signature, fSignature.c_str(), sizeof(info->signature) - 1);
    return B_OK;
}

BResources* BApplication::AppResources() {
    // Opened once; the executable's resources do not change while it runs.
    static BResources* resources = [] {
        auto* opened = new BResources();
        BFile file("/proc/self/exe", B_READ_ONLY);
        // A failure is remembered too: the static then stays null, and later calls return null
        // without trying again.
        if (opened->SetTo(&file) != B_OK) {
            delete opened;
            return static_cast<BResources*>(nullptr);
        }
        return opened;
    }();
    return resources;
}
