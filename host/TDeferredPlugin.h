#pragma once
/// An input add-on object that stands for another, made the first time the host asks something of
/// it: an add-on whose work needs heavy libraries then costs a run that never asks it anything (a
/// listing of archives) no more than this object. The calls reach the object made in the order the
/// host makes them, with hostHandler and hostFlag handed on before each; clean-up calls to an object
/// never made have nothing to act on and make none.

#include <plugin/api/InputPlugin.h>

#include <functional>
#include <mutex>

class TDeferredPlugin : public InputPlugin {
public:
    /// `make` returns the object, owned from then on, or null when it cannot be had: every question
    /// is then answered as by an add-on that plays nothing. name and info become pluginName and
    /// pluginInfo (copied), as the object would set them.
    TDeferredPlugin(std::function<InputPlugin*()> make, const char* name, const char* info);
    ~TDeferredPlugin() override;
    TDeferredPlugin(const TDeferredPlugin&) = delete;
    TDeferredPlugin& operator=(const TDeferredPlugin&) = delete;

    void Init() override;
    void Cleanup() override;
    void* GetUserData() override;
    void SetUserData(void* data) override;
    bool About(bool queryOnly) override;
    bool Prefs(bool modal) override;
    bool Edit(const char* path, bool modal) override;
    bool GetMimeType(BMimeType* mimeType, int index) override;
    bool IsOur(const char* path) override;
    bool GetSongInfo(const char* path, PlayerInfoStruct* info) override;
    void AbortPlaying() override;
    void Pause(bool pause) override;
    void NewSpeed(int32 speed) override;
    void NewVolume(int32 volume) override;
    void NewPanning(int32 panning) override;
    bool CanCrossFade(char* first, char* second) override;
    bool InitPlaying(const char* path, PlayerInfoStruct* info) override;
    int GetAudio(char** buffer, int size) override;
    void JumpTo(int32 position) override;
    void CleanupPlaying() override;

private:
    /// The object, made on the first call; null when it cannot be had.
    InputPlugin* Made();
    /// The object when it was made already, else null; makes none.
    InputPlugin* MadeSoFar();

    std::function<InputPlugin*()> fMake;
    std::once_flag fOnce;
    std::mutex fLock;
    InputPlugin* fPlugin = nullptr;
};
