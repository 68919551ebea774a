// An add-on object that stands for another: the object is made on the first question, once, and
// sees every call in the host's order with what the host set; clean-up calls make nothing.

#include <host/TDeferredPlugin.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records every call, and the handler it saw at each.
class TRecordingPlugin : public InputPlugin {
public:
    explicit TRecordingPlugin(std::vector<std::string>* calls) : fCalls(calls) {}
    ~TRecordingPlugin() override { fCalls->push_back("deleted"); }
    void Init() override { Note("Init"); }
    void Cleanup() override { Note("Cleanup"); }
    bool About(bool) override { return Note("About"); }
    bool Prefs(bool) override { return false; }
    bool Edit(const char*, bool) override { return false; }
    bool GetMimeType(BMimeType*, int) override { return false; }
    bool IsOur(const char* path) override { return Note(std::string("IsOur ") + path); }
    bool GetSongInfo(const char*, PlayerInfoStruct*) override { return true; }
    void AbortPlaying() override { Note("AbortPlaying"); }
    void Pause(bool) override {}
    void NewSpeed(int32) override {}
    void NewVolume(int32 volume) override { Note("NewVolume " + std::to_string(volume)); }
    bool InitPlaying(const char*, PlayerInfoStruct*) override { return Note("InitPlaying"); }
    int GetAudio(char**, int) override { return 7; }
    void JumpTo(int32) override {}
    void CleanupPlaying() override { Note("CleanupPlaying"); }

private:
    bool Note(const std::string& call) {
        fCalls->push_back(call + (hostHandler != nullptr ? " (handler)" : ""));
        return true;
    }
    std::vector<std::string>* fCalls;
};

TEST(DeferredPlugin, TheObjectIsMadeOnTheFirstQuestionAndSeesTheHostsCallsInOrder) {
    std::vector<std::string> calls;
    int made = 0;
    auto* deferred = new TDeferredPlugin(
        [&]() -> InputPlugin* {
            made++;
            return new TRecordingPlugin(&calls);
        },
        "Name", "Info");
    EXPECT_STREQ(deferred->pluginName, "Name");
    EXPECT_STREQ(deferred->pluginInfo, "Info");
    // Clean-up calls to an object never made make none.
    deferred->AbortPlaying();
    deferred->CleanupPlaying();
    deferred->Cleanup();
    EXPECT_EQ(made, 0);
    // What the host set is handed on with the first call, and every call after it.
    deferred->hostHandler = reinterpret_cast<BHandler*>(deferred);
    EXPECT_TRUE(deferred->IsOur("a.wav"));
    deferred->NewVolume(40);
    EXPECT_TRUE(deferred->InitPlaying("a.wav", nullptr));
    char* buffer = nullptr;
    EXPECT_EQ(deferred->GetAudio(&buffer, 16), 7);
    deferred->CleanupPlaying();
    deferred->Cleanup();
    EXPECT_EQ(made, 1);
    delete deferred;
    EXPECT_EQ(calls, (std::vector<std::string>{"IsOur a.wav (handler)", "NewVolume 40 (handler)",
                                               "InitPlaying (handler)", "CleanupPlaying (handler)",
                                               "Cleanup (handler)", "deleted"}));
}

TEST(DeferredPlugin, ThreadsAskingAtOnceMakeOneObject) {
    std::vector<std::string> calls;
    std::atomic<int> made{0};
    TDeferredPlugin deferred(
        [&]() -> InputPlugin* {
            made++;
            return new TRecordingPlugin(&calls);
        },
        "Name", "Info");
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; i++)
        threads.emplace_back([&] { deferred.GetSongInfo("a.wav", nullptr); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(made.load(), 1);
}

TEST(DeferredPlugin, AnObjectThatCannotBeMadePlaysNothing) {
    int tries = 0;
    TDeferredPlugin deferred(
        [&]() -> InputPlugin* {
            tries++;
            throw 1;
        },
        "Name", "Info");
    EXPECT_FALSE(deferred.IsOur("a.wav"));
    EXPECT_FALSE(deferred.InitPlaying("a.wav", nullptr));
    char* buffer = nullptr;
    EXPECT_LT(deferred.GetAudio(&buffer, 16), 0);
    EXPECT_FALSE(deferred.About(true));
    deferred.Cleanup();
    // Tried once: a module that cannot load is not loaded again for every file.
    EXPECT_EQ(tries, 1);
}

} // namespace
