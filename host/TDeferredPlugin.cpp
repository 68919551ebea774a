/*
 * Forwards the host's calls to an object that fMake builds at most once. Most calls go through
 * Made, which builds it when needed; Cleanup, AbortPlaying and CleanupPlaying go through
 * MadeSoFar, which only looks. Both hand on the host's fields before the call. fLock guards the
 * pointer and that handing on, and is released before the forwarded call runs. Without an object
 * each method gives a fixed answer of its own.
 */
#include <host/TDeferredPlugin.h>

#include <cstdlib>
#include <cstring>

TDeferredPlugin::TDeferredPlugin(std::function<InputPlugin*()> make, const char* name, const char* info)
    : fMake(std::move(make)) {
    // strdup allocates with malloc, so the destructor releases both strings with free, not delete.
    pluginName = strdup(name);
    pluginInfo = strdup(info);
}

TDeferredPlugin::~TDeferredPlugin() {
    delete fPlugin;
    free(pluginName);
    free(pluginInfo);
}

InputPlugin* TDeferredPlugin::Made() {
    // Threads that arrive during the making wait here until it ends. The lambda lets no exception
    // out, so the flag counts as done even after a failure: fMake is not tried again and fPlugin
    // stays null.
    std::call_once(fOnce, [this] {
        InputPlugin* made = nullptr;
        // Nothing may cross the add-on's edge: an object that cannot be made plays nothing.
        try {
            made = fMake();
        } catch (...) {
            made = nullptr;
        }
        // Taken only once fMake has returned, so that MadeSoFar on another thread gets null at
        // once rather than waiting for a slow making.
        std::lock_guard<std::mutex> lock(fLock);
        fPlugin = made;
    });
    return MadeSoFar();
}

InputPlugin* TDeferredPlugin::MadeSoFar() {
    std::lock_guard<std::mutex> lock(fLock);
    // What the host set on this object is what the object made must see.
    if (fPlugin != nullptr && (fPlugin->hostHandler != hostHandler || fPlugin->hostFlag != hostFlag)) {
        fPlugin->hostHandler = hostHandler;
        fPlugin->hostFlag = hostFlag;
    }
    return fPlugin;
}

void TDeferredPlugin::Init() {
    if (InputPlugin* plugin = Made())
        plugin->Init();
}

void TDeferredPlugin::Cleanup() {
    if (InputPlugin* plugin = MadeSoFar())
        plugin->Cleanup();
}

void* TDeferredPlugin::GetUserData() {
    InputPlugin* plugin = Made();
    return plugin != nullptr ? plugin->GetUserData() : nullptr;
}

void TDeferredPlugin::SetUserData(void* data) {
    if (InputPlugin* plugin = Made())
        plugin->SetUserData(data);
}

bool TDeferredPlugin::About(bool queryOnly) {
    InputPlugin* plugin = Made();
    return plugin != nullptr && plugin->About(queryOnly);
}

bool TDeferredPlugin::Prefs(bool modal) {
    InputPlugin* plugin = Made();
    return plugin != nullptr && plugin->Prefs(modal);
}

bool TDeferredPlugin::Edit(const char* path, bool modal) {
    InputPlugin* plugin = Made();
    return plugin != nullptr && plugin->Edit(path, modal);
}

bool TDeferredPlugin::GetMimeType(BMimeType* mimeType, int index) {
    InputPlugin* plugin = Made();
    return plugin != nullptr && plugin->GetMimeType(mimeType, index);
}

bool TDeferredPlugin::IsOur(const char* path) {
    InputPlugin* plugin = Made();
    return plugin != nullptr && plugin->IsOur(path);
}

bool TDeferredPlugin::GetSongInfo(const char* path, PlayerInfoStruct* info) {
    InputPlugin* plugin = Made();
    return plugin != nullptr && plugin->GetSongInfo(path, info);
}

// Can reach the object while another thread is inside one of its calls, such as GetAudio, because
// no lock is held during a forwarded call.
void TDeferredPlugin::AbortPlaying() {
    if (InputPlugin* plugin = MadeSoFar())
        plugin->AbortPlaying();
}

void TDeferredPlugin::Pause(bool pause) {
    if (InputPlugin* plugin = Made())
        plugin->Pause(pause);
}

void TDeferredPlugin::NewSpeed(int32 speed) {
    if (InputPlugin* plugin = Made())
        plugin->NewSpeed(speed);
}

void TDeferredPlugin::NewVolume(int32 volume) {
    if (InputPlugin* plugin = Made())
        plugin->NewVolume(volume);
}

void TDeferredPlugin::NewPanning(int32 panning) {
    if (InputPlugin* plugin = Made())
        plugin->NewPanning(panning);
}

bool TDeferredPlugin::CanCrossFade(char* first, char* second) {
    InputPlugin* plugin = Made();
    // Without an object the answer is true here, where the other yes-or-no questions answer false.
    return plugin == nullptr || plugin->CanCrossFade(first, second);
}

bool TDeferredPlugin::InitPlaying(const char* path, PlayerInfoStruct* info) {
    InputPlugin* plugin = Made();
    return plugin != nullptr && plugin->InitPlaying(path, info);
}

int TDeferredPlugin::GetAudio(char** buffer, int size) {
    InputPlugin* plugin = Made();
    // Without an object the result is -1, not 0, and buffer is left untouched.
    return plugin != nullptr ? plugin->GetAudio(buffer, size) : -1;
}

void TDeferredPlugin::JumpTo(int32 position) {
    if (InputPlugin* plugin = Made())
        plugin->JumpTo(position);
}

void TDeferredPlugin::CleanupPlaying() {
    if (InputPlugin* plugin = MadeSoFar())
        plugin->CleanupPlaying();
}
