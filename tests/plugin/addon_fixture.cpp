/*
 * Loads the add-on image once per process and gives each test its own plug-in, temporary folder
 * and running looper with a recording handler. Messages from the plug-in arrive on the looper's
 * thread and are stored under a mutex, and tests read copies of them from their own thread.
 * Waiting is done by polling, or by Flush, which sends a numbered marker through the same queue.
 * Teardown runs in the opposite direction to setup: plug-in, looper, handler, then the
 * environment.
 */
#include <tests/plugin/addon_fixture.h>

#include <app/Message.h>
#include <kernel/OS.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

void* addon_image() {
    // The static also keeps a failed result: after one null return, dlopen is not tried again.
    static void* image = dlopen(KESTRUNE_ADDON_IMAGE, RTLD_NOW | RTLD_LOCAL);
    return image;
}

NewPluginFunc addon_new_plugin() {
    void* image = addon_image();
    return image == nullptr ? nullptr : reinterpret_cast<NewPluginFunc>(dlsym(image, "NewPlugin"));
}

ScriptedTranslator* default_scripted_translator() {
    // The creator's reference is never released, so the returned pointer stays valid for the whole
    // process. Tests share this one object, which is why SetUp resets it.
    static ScriptedTranslator* translator = [] {
        auto* created = new ScriptedTranslator("scripted", "Scripted archives for the add-on tests", 0.8f);
        BTranslatorRoster::Default()->AddTranslator(created);
        return created;
    }();
    return translator;
}

namespace {
// Private to the tests: marks the point up to which Flush waits.
constexpr uint32 kMsgFlushMarker = 'KFlu';
} // namespace

void RecordingHandler::MessageReceived(BMessage* message) {
    // Markers are counted but not stored, so a Flush never changes the message counts that tests
    // compare.
    if (message->what == kMsgFlushMarker) {
        std::lock_guard<std::mutex> lock(fSeenLock);
        ++fMarkersSeen;
        fMarked.notify_all();
        return;
    }
    if (message->what != kMsgAddEntry && message->what != kMsgArchiveFound &&
        message->what != kMsgEntryFailed) {
        BHandler::MessageReceived(message);
        return;
    }
    PostedMessage posted;
    posted.what = message->what;
    // A field that is absent leaves its string empty, so one PostedMessage shape serves all three
    // message codes.
    auto take = [message](const char* field, std::string& into) {
        const char* text = nullptr;
        if (message->FindString(field, &text) == B_OK && text != nullptr)
            into = text;
    };
    take(kFileNameField, posted.fileName);
    take(kEntryPathField, posted.entryPath);
    take(kReasonField, posted.reason);
    read_entry_failure(*message, &posted.failure);
    std::lock_guard<std::mutex> lock(fSeenLock);
    fSeen.push_back(std::move(posted));
}

void RecordingHandler::Flush() {
    if (Looper() == nullptr)
        return;
    int64 marker;
    {
        std::lock_guard<std::mutex> lock(fSeenLock);
        // Each call waits for its own number: if two markers have been sent, the second caller
        // gets 2 and waits until two have been handled.
        marker = ++fMarkersSent;
    }
    BMessage message(kMsgFlushMarker);
    if (Looper()->PostMessage(&message, this) != B_OK)
        return;
    std::unique_lock<std::mutex> lock(fSeenLock);
    // The predicate is tested before sleeping, so a marker handled before this point is not
    // missed. There is no timeout, and calling this on the looper's own thread would block the
    // very thread that has to handle the marker.
    fMarked.wait(lock, [&] { return fMarkersSeen >= marker; });
}

bool RecordingHandler::WaitFor(size_t count) {
    // Sleeps up to 20000 times for 1000 microseconds, so failure is reported after 20 seconds at
    // the earliest.
    for (int i = 0; i < 20000; ++i) {
        if (Messages().size() >= count)
            return true;
        snooze(1000);
    }
    return false;
}

std::vector<PostedMessage> RecordingHandler::Messages() {
    std::lock_guard<std::mutex> lock(fSeenLock);
    return fSeen;
}

std::vector<PostedMessage> RecordingHandler::Messages(uint32 what) {
    std::vector<PostedMessage> found;
    // Filters a copy and takes no lock here; the other overload locks fSeenLock, which is not
    // recursive.
    for (const PostedMessage& message : Messages()) {
        if (message.what == what)
            found.push_back(message);
    }
    return found;
}

void AddonTest::SetUp() {
    ASSERT_NE(addon_image(), nullptr) << dlerror();
    ASSERT_NE(addon_new_plugin(), nullptr);
    translator = default_scripted_translator();
    translator->Reset();

    const char* old = getenv("TMPDIR");
    fHadTmpdir = old != nullptr;
    // Copied at once, because the later setenv may invalidate the pointer getenv returned.
    if (old != nullptr)
        fOldTmpdir = old;
    ASSERT_FALSE(scratch.path().empty());
    root = scratch.path();
    tmpFolder = root / "tmp";
    outside = root / "outside";
    fs::create_directories(tmpFolder);
    fs::create_directories(outside);
    // Set before CreatePlugin, so the plug-in finds the test's folder from its construction on.
    setenv("TMPDIR", tmpFolder.c_str(), 1);

    looper = new BLooper("host looper");
    handler = new RecordingHandler;
    looper->AddHandler(handler);
    looper->Run();
    CreatePlugin();
}

void AddonTest::TearDown() {
    // The plug-in goes first, while the looper still runs, because its threads may still be
    // posting and the flush needs a live queue.
    DestroyPlugin();
    if (looper != nullptr) {
        // RemoveHandler and Quit both need the looper locked. Quit also disposes of the looper, so
        // the pointer is only cleared, while the detached handler is deleted separately.
        looper->Lock();
        looper->RemoveHandler(handler);
        looper->Quit();
        looper = nullptr;
    }
    delete handler;
    handler = nullptr;
    if (fHadTmpdir)
        setenv("TMPDIR", fOldTmpdir.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

void AddonTest::CreatePlugin() {
    record = PluginConstructorStruct{};
    plugin = addon_new_plugin()(&record);
    ASSERT_NE(plugin, nullptr);
    plugin->hostHandler = handler;
}

void AddonTest::DestroyPlugin() {
    // Deleting null does nothing, so a test may destroy the plug-in itself and TearDown can call
    // this again.
    delete plugin;
    plugin = nullptr;
    if (handler != nullptr && handler->Looper() != nullptr)
        handler->Flush();
}

bool AddonTest::WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the deadline, so a state already reached succeeds without
    // sleeping.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        snooze(1000);
    }
    return true;
}

std::string AddonTest::WriteArchive(const std::string& relative, const std::vector<std::string>& lines) {
    std::string content = kScriptedMagic;
    for (const std::string& line : lines)
        content += line + "\n";
    return WriteFile(relative, content);
}

std::string AddonTest::WriteFile(const std::string& relative, const std::string& content) {
    // A relative path that began with a slash would replace root instead of being appended to it.
    const fs::path path = root / relative;
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
}

std::vector<std::string> AddonTest::ListArchive(const std::string& archive, size_t entries) {
    // Taken before the offer, so listing the same archive twice returns only the newer entries
    // each time.
    const size_t before = handler->Messages().size();
    EXPECT_FALSE(plugin->IsOur(archive.c_str()));
    // Other messages (a 904 about the base, say) may come first; the count is of entry paths.
    std::vector<std::string> paths;
    EXPECT_TRUE(WaitUntil([&] {
        // Every poll rebuilds the list from the full record; without this, entries seen in earlier
        // polls would be counted again.
        paths.clear();
        const std::vector<PostedMessage> messages = handler->Messages();
        for (size_t i = before; i < messages.size(); ++i) {
            if (messages[i].what == kMsgAddEntry)
                paths.push_back(messages[i].fileName);
        }
        return paths.size() >= entries;
    }));
    return paths;
}

std::vector<std::string> AddonTest::Tree(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(folder, error)))
        return found;
    for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::recursive_directory_iterator();
         it.increment(error))
        found.push_back(it->path().lexically_relative(folder).string());
    // Directory iteration has no defined order, so sorting makes the result comparable.
    std::sort(found.begin(), found.end());
    return found;
}

bool AddonTest::LeftOf(const std::string& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as left
    // behind.
    if (fs::exists(fs::symlink_status(path, error)))
        return true;
    // The entry's file and the link its index is are made only once it is whole.
    const fs::path archiveFolder = fs::path(path).parent_path().parent_path();
    // Two steps up from "w/a.kar/0/a.mp3" is "w/a.kar", so leftovers under other indexes count
    // too. A link to a folder is not taken for a folder here and also counts.
    for (auto it = fs::recursive_directory_iterator(archiveFolder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!fs::is_directory(it->symlink_status()))
            return true;
    }
    return false;
}

std::string AddonTest::ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened gives an empty string, the same as an empty file.
    bytes << in.rdbuf();
    return bytes.str();
}
