#pragma once
// What every add-on test needs: the real Kestrune.so loaded as a host loads it, the scripted translator
// in the default roster, a recording host handler in a running looper and a fresh $TMPDIR per test.

#include <plugin/THarboArchive.h>
#include <plugin/api/InputPlugin.h>
#include <plugin/api/archive_failure.h>
#include <plugin/api/archive_protocol.h>
#include <tests/plugin/scripted_translator.h>
#include <tests/support/ScopedTempFolder.h>

#include <app/Handler.h>
#include <app/Looper.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

/// The image, opened once per process with RTLD_NOW | RTLD_LOCAL and never closed.
void* addon_image();
/// The image's NewPlugin.
NewPluginFunc addon_new_plugin();
/// The scripted translator added once to the default roster (capability 0.8).
ScriptedTranslator* default_scripted_translator();

/// One message the add-on posted, as a host reads it.
struct PostedMessage {
    uint32 what = 0;
    std::string fileName;
    /// kMsgAddEntry's in-archive path.
    std::string entryPath;
    /// kMsgEntryFailed's text, as hosts that know no cause read it.
    std::string reason;
    /// kMsgEntryFailed's failure, as read_entry_failure reads it.
    TArchiveFailure failure;
};

/// The host's handler, keeping everything it was handed so that tests can look back at it.
class RecordingHandler : public BHandler {
public:
    RecordingHandler() : BHandler("recording host") {}
    void MessageReceived(BMessage* message) override;
    /// Waits (at most a few seconds) until `count` messages have arrived in all.
    bool WaitFor(size_t count);
    /// Returns once every message posted before the call has been handled: a marker goes through the
    /// same queue.
    void Flush();
    std::vector<PostedMessage> Messages();
    /// The messages with code `what`.
    std::vector<PostedMessage> Messages(uint32 what);

private:
    std::mutex fSeenLock;
    std::condition_variable fMarked;
    std::vector<PostedMessage> fSeen;
    int64 fMarkersSent = 0;
    int64 fMarkersSeen = 0;
};

class AddonTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// A new plug-in from the image, with the recording handler as hostHandler.
    void CreatePlugin();
    /// Destroys the plug-in (which waits for its listing threads) and flushes the host's queue.
    void DestroyPlugin();
    THarboArchive* Harbo() { return static_cast<THarboArchive*>(plugin); }
    int32 Pending() { return Harbo()->signals.Pending(); }
    /// Takes every pending count of `harbo`, so that its next question about a path extracts.
    static void DrainPending(THarboArchive* harbo) {
        while (harbo->signals.TakePending()) {
        }
    }

    /// Polls `done` (at most a few seconds); for states that no message announces.
    static bool WaitUntil(const std::function<bool()>& done);
    /// Writes a scripted archive at `relative` (inside the test's folder) and returns its absolute path.
    std::string WriteArchive(const std::string& relative, const std::vector<std::string>& lines);
    /// Writes an ordinary file.
    std::string WriteFile(const std::string& relative, const std::string& content);
    /// Lists an archive through IsOur and returns its virtual entry paths once all have been posted.
    std::vector<std::string> ListArchive(const std::string& archive, size_t entries);
    /// The files and folders below `folder`, relative to it, sorted.
    static std::vector<std::string> Tree(const std::filesystem::path& folder);
    static std::string ReadFile(const std::filesystem::path& path);
    /// Whether an extraction of the entry path `path` left anything with a name: a file or link
    /// under the entry's name, or anything but folders in its archive's folder.
    static bool LeftOf(const std::string& path);

    /// The private base the work folders lie in.
    std::filesystem::path Base() const { return tmpFolder / ("kestrune-" + std::to_string(getuid())); }

    ScopedTempFolder scratch;
    std::filesystem::path root;      // the test's own folder
    std::filesystem::path tmpFolder; // what $TMPDIR points at
    std::filesystem::path outside;   // a folder outside the work folder that must stay untouched
    InputPlugin* plugin = nullptr;
    PluginConstructorStruct record{};
    BLooper* looper = nullptr;
    RecordingHandler* handler = nullptr;
    ScriptedTranslator* translator = nullptr;

private:
    std::string fOldTmpdir;
    bool fHadTmpdir = false;
};
