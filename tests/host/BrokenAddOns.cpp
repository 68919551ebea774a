// Add-ons that fail in the ways the loader must tell apart. One source, built once per way: the
// macro chooses which.

#include <plugin/api/InputPlugin.h>

#define BROKEN_EXPORT extern "C" __attribute__((visibility("default")))

#if defined(BROKEN_NO_ENTRY)
// Exports something, but not NewPlugin.
BROKEN_EXPORT int NotNewPlugin() {
    return 0;
}
#elif defined(BROKEN_NULL_OBJECT)
BROKEN_EXPORT InputPlugin* NewPlugin(PluginConstructorStruct* info) {
    info->version = kInputPluginVersion;
    return nullptr;
}
#elif defined(BROKEN_OLD_VERSION)
namespace {
class TOldPlugin : public InputPlugin {
public:
    void Init() override {}
    bool About(bool) override { return false; }
    bool Prefs(bool) override { return false; }
    bool Edit(const char*, bool) override { return false; }
    bool GetMimeType(BMimeType*, int) override { return false; }
    bool IsOur(const char*) override { return false; }
    bool GetSongInfo(const char*, PlayerInfoStruct*) override { return false; }
    void AbortPlaying() override {}
    void Pause(bool) override {}
    void NewSpeed(int32) override {}
    void NewVolume(int32) override {}
    bool InitPlaying(const char*, PlayerInfoStruct*) override { return false; }
    int GetAudio(char**, int) override { return 0; }
    void JumpTo(int32) override {}
    void CleanupPlaying() override {}
};
} // namespace
BROKEN_EXPORT InputPlugin* NewPlugin(PluginConstructorStruct* info) {
    info->version = 2;
    return new TOldPlugin();
}
#endif
