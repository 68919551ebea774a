/*
 * Checks the roster that holds translators, asks them to identify a source and has one of them
 * translate it. Most tests use translators defined here, which accept a source by its first bytes
 * and write output that names the translator, so the result shows who ran. Others load translators
 * from shared images, through single paths, folder lists or the default roster. Translators are
 * reference counted, and the last tests run them from several threads at once. Streams are handed
 * over at the position where their data starts, so tests rewind a source that an earlier call may
 * have moved.
 */
#include <translation/TranslatorRoster.h>

#include <support/DataIO.h>

#include <gtest/gtest.h>
#include <tests/support/ScopedEnv.h>
#include <tests/support/ScopedTempFolder.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Accepts sources that start with its prefix and "translates" by writing its name, ":" and the whole
// source from where the call found it.
class PrefixTranslator : public BTranslator {
public:
    // The deleted flag may be null. Otherwise it must outlive the translator, because the
    // destructor writes to it.
    PrefixTranslator(std::string name, std::string prefix, float capability, float quality = 1.0f,
                     std::atomic<bool>* deleted = nullptr)
        : fName(std::move(name)), fPrefix(std::move(prefix)), fCapability(capability), fQuality(quality),
          fDeleted(deleted) {}

    const char* TranslatorName() const override { return fName.c_str(); }
    const char* TranslatorInfo() const override { return "prefix translator"; }
    int32 TranslatorVersion() const override { return 110; }

    // The format is a static constant, so the pointer stays valid after the call and the caller
    // must not free it.
    const translation_format* OutputFormats(int32* outCount) const override {
        *outCount = 1;
        return &kOutput;
    }

    // Reads from the source's current position and does not put it back. The roster therefore has
    // to restore the position before it asks the next translator or starts to translate.
    status_t Identify(BPositionIO* source, const translation_format*, BMessage*, translator_info* outInfo,
                      uint32 outType) override {
        identifyCalls++;
        // A wanted type of 0 accepts any output. The type is checked first, so a refusal here
        // leaves the source unread.
        if (outType != 0 && outType != kOutput.type)
            return B_NO_TRANSLATOR;
        // Exactly as many bytes as the prefix has are read, so a source shorter than the prefix is
        // declined.
        std::string head(fPrefix.size(), '\0');
        if (source->Read(head.data(), head.size()) != ssize_t(head.size()) || head != fPrefix)
            return B_NO_TRANSLATOR;
        outInfo->type = 'PRFX';
        outInfo->translator = 9999; // the roster must put the real id here
        outInfo->capability = fCapability;
        outInfo->quality = fQuality;
        strcpy(outInfo->name, fName.c_str());
        return B_OK;
    }

    // Copies everything from the current position to the end. If the roster did not go back after
    // Identify had read "ab", the source "abcdef" would come out as "ab:cdef" and not as
    // "ab:abcdef".
    status_t Translate(BPositionIO* source, const translator_info*, BMessage*, uint32,
                       BPositionIO* destination) override {
        std::string out = fName + ":";
        char buffer[64];
        ssize_t got;
        while ((got = source->Read(buffer, sizeof(buffer))) > 0)
            out.append(buffer, size_t(got));
        destination->Write(out.data(), out.size());
        return B_OK;
    }

    // Atomic because several threads can be inside Identify of the same translator at once.
    std::atomic<int32> identifyCalls{0};
    static constexpr translation_format kOutput = {'OUTP', B_TRANSLATOR_TEXT, 1.0f,
                                                   1.0f,   "text/x-out",      "out"};

protected:
    // Being protected, it keeps tests from deleting a translator directly or placing one on the
    // stack. The object goes when its last reference is released.
    ~PrefixTranslator() override {
        if (fDeleted != nullptr)
            *fDeleted = true;
    }

private:
    std::string fName;
    std::string fPrefix;
    float fCapability;
    float fQuality;
    std::atomic<bool>* fDeleted;
};

// Blocks inside Identify until released, to show the roster holds no lock while a translator runs.
class GateTranslator : public PrefixTranslator {
public:
    GateTranslator() : PrefixTranslator("gate", "gate", 0.5f) {}

    // Announces that it was entered, waits for Open, and only then does the ordinary prefix check.
    status_t Identify(BPositionIO* source, const translation_format* format, BMessage* ioExtension,
                      translator_info* outInfo, uint32 outType) override {
        std::unique_lock<std::mutex> lock(fLock);
        fEntered = true;
        fChanged.notify_all();
        // The wait gives up fLock while it sleeps, so Open can take it. The condition covers both
        // a wake without cause and an Open that came first.
        fChanged.wait(lock, [this] { return fOpen; });
        lock.unlock();
        return PrefixTranslator::Identify(source, format, ioExtension, outInfo, outType);
    }

    // Returns at once if Identify was already entered, since the flag is never cleared.
    void WaitEntered() {
        std::unique_lock<std::mutex> lock(fLock);
        fChanged.wait(lock, [this] { return fEntered; });
    }
    // The gate stays open for good, so later Identify calls pass without waiting.
    void Open() {
        std::lock_guard<std::mutex> lock(fLock);
        fOpen = true;
        fChanged.notify_all();
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fEntered = false;
    bool fOpen = false;
};

// Hands a new translator over to the roster. The caller's reference is dropped here, so the raw
// pointer stays usable only as long as the roster keeps its own.
translator_id add(BTranslatorRoster& roster, BTranslator* translator) {
    translator_id id = 0;
    EXPECT_EQ(B_OK, roster.AddTranslator(translator, &id));
    translator->Release(); // the roster keeps its own reference
    return id;
}

// Takes the length from the stream and not from a terminator, so zero bytes in the output would be
// compared too.
std::string contents(const BMallocIO& io) {
    return std::string(static_cast<const char*>(io.Buffer()), io.BufferLength());
}

TEST(TranslatorRosterTest, GetTranslatorsAsksEveryTranslatorFromTheSameStart) {
    BTranslatorRoster roster;
    // The weaker translator is added first, so a roster that sorted its answers by capability
    // would fail the order checks below.
    translator_id low = add(roster, new PrefixTranslator("low", "ab", 0.3f));
    add(roster, new PrefixTranslator("other", "zz", 0.9f));
    translator_id high = add(roster, new PrefixTranslator("high", "abc", 0.7f));

    const char data[] = "xxabcdef";
    // The length leaves out the terminating zero of the array.
    BMemoryIO source(data, sizeof(data) - 1);
    source.Seek(2, SEEK_SET); // the stream's current position is where the data starts
    translator_info* info = nullptr;
    int32 count = -1;
    ASSERT_EQ(B_OK, roster.GetTranslators(&source, nullptr, &info, &count));
    ASSERT_EQ(2, count);
    // Roster order, each record carrying the roster's id rather than whatever the translator wrote.
    EXPECT_EQ(low, info[0].translator);
    EXPECT_FLOAT_EQ(0.3f, info[0].capability);
    EXPECT_EQ(high, info[1].translator);
    EXPECT_STREQ("high", info[1].name);
    // The position is back at 2, where the data starts, although two translators matched by
    // reading on from there.
    EXPECT_EQ(2, source.Position());
    // The array belongs to the caller, who frees it with delete[].
    delete[] info;
}

TEST(TranslatorRosterTest, GetTranslatorsFailsCleanlyWhenNothingAccepts) {
    BTranslatorRoster roster;
    const char data[] = "abc";
    BMemoryIO source(data, 3);
    // A pointer that is neither null nor valid shows that a failed call clears the result, so a
    // caller may delete it without a check. It is never read through.
    translator_info* info = reinterpret_cast<translator_info*>(0x1);
    int32 count = -1;
    EXPECT_EQ(B_NO_TRANSLATOR, roster.GetTranslators(&source, nullptr, &info, &count));
    EXPECT_EQ(nullptr, info);
    EXPECT_EQ(0, count);

    // The source starts with "ab", so only the type asked for below can cause the refusal.
    add(roster, new PrefixTranslator("p", "ab", 0.5f));
    // The wanted type reaches Identify, which declines a type it does not make.
    EXPECT_EQ(B_NO_TRANSLATOR, roster.GetTranslators(&source, nullptr, &info, &count, 0, nullptr, 'NOPE'));
    EXPECT_EQ(B_BAD_VALUE, roster.GetTranslators(nullptr, nullptr, &info, &count));
    EXPECT_EQ(B_BAD_VALUE, roster.GetTranslators(&source, nullptr, nullptr, &count));
}

TEST(TranslatorRosterTest, TranslateByIdIdentifiesThenTranslatesFromTheStart) {
    BTranslatorRoster roster;
    translator_id ab = add(roster, new PrefixTranslator("ab", "ab", 0.5f));
    translator_id zz = add(roster, new PrefixTranslator("zz", "zz", 0.5f));
    const char data[] = "abcdef";
    BMemoryIO source(data, 6);

    BMallocIO out;
    // Identify consumes the first two bytes, so the full text in the output shows that the roster
    // went back before translating.
    ASSERT_EQ(B_OK, roster.Translate(ab, &source, nullptr, &out, 'OUTP'));
    EXPECT_EQ("ab:abcdef", contents(out));

    // One case each for a translator that declines the source, an output type it does not make and
    // an id the roster never gave out.
    struct Case {
        translator_id id;
        uint32 type;
    } failing[] = {{zz, 'OUTP'}, {ab, 'NOPE'}, {12345, 'OUTP'}};
    for (const Case& c : failing) {
        BMallocIO empty;
        // An earlier call may have moved the source. Without this a later case could fail for that
        // reason and not for its own.
        source.Seek(0, SEEK_SET);
        EXPECT_NE(B_OK, roster.Translate(c.id, &source, nullptr, &empty, c.type)) << c.id;
        // A refused translation must leave the destination untouched.
        EXPECT_EQ(0u, empty.BufferLength());
    }
}

TEST(TranslatorRosterTest, TranslateWithInfoUsesItOrPicksTheBest) {
    BTranslatorRoster roster;
    translator_id first = add(roster, new PrefixTranslator("first", "ab", 0.9f, 0.5f));   // 0.45
    translator_id second = add(roster, new PrefixTranslator("second", "ab", 0.6f, 1.0f)); // 0.6
    const char data[] = "abc";
    BMemoryIO source(data, 3);

    translator_info best;
    // The ranking multiplies capability by quality. By capability alone the first translator would
    // win with 0.9 against 0.6.
    ASSERT_EQ(B_OK, roster.Identify(&source, nullptr, &best));
    EXPECT_EQ(second, best.translator);

    BMallocIO picked;
    // With no info record the roster identifies the source itself and takes the best match.
    ASSERT_EQ(B_OK, roster.Translate(&source, nullptr, nullptr, &picked, 'OUTP'));
    EXPECT_EQ("second:abc", contents(picked));

    // The record is the winner's with only the id changed. Output from the first translator then
    // shows that the record decides and no new ranking takes place.
    translator_info given = best;
    given.translator = first;
    BMallocIO chosen;
    // The translation before this one read the source to its end.
    source.Seek(0, SEEK_SET);
    ASSERT_EQ(B_OK, roster.Translate(&source, &given, nullptr, &chosen, 'OUTP'));
    EXPECT_EQ("first:abc", contents(chosen));
}

TEST(TranslatorRosterTest, ListsTranslatorsWithTheirInfoAndFormats) {
    BTranslatorRoster roster;
    translator_id a = add(roster, new PrefixTranslator("alpha", "a", 0.5f));
    translator_id b = add(roster, new PrefixTranslator("beta", "b", 0.5f));

    translator_id* ids = nullptr;
    int32 count = 0;
    // The id array is the caller's to delete. The names, infos and formats fetched below are not
    // freed, as they point into the translators and last only as long as those do.
    ASSERT_EQ(B_OK, roster.GetAllTranslators(&ids, &count));
    ASSERT_EQ(2, count);
    EXPECT_EQ(a, ids[0]);
    EXPECT_EQ(b, ids[1]);
    delete[] ids;

    const char* name = nullptr;
    const char* info = nullptr;
    int32 version = 0;
    ASSERT_EQ(B_OK, roster.GetTranslatorInfo(b, &name, &info, &version));
    EXPECT_STREQ("beta", name);
    EXPECT_STREQ("prefix translator", info);
    EXPECT_EQ(110, version);
    EXPECT_NE(B_OK, roster.GetTranslatorInfo(b + 100, &name, &info, &version));

    const translation_format* formats = nullptr;
    int32 formatCount = -1;
    ASSERT_EQ(B_OK, roster.GetOutputFormats(a, &formats, &formatCount));
    ASSERT_EQ(1, formatCount);
    EXPECT_EQ(uint32('OUTP'), formats[0].type);
    ASSERT_EQ(B_OK, roster.GetInputFormats(a, &formats, &formatCount));
    // This translator declares no input formats, which counts as success with none and not as an
    // error. An unknown id on the next line is the error.
    EXPECT_EQ(0, formatCount);
    EXPECT_NE(B_OK, roster.GetInputFormats(0, &formats, &formatCount));
}

TEST(TranslatorRosterTest, KeepsTranslatorsAliveUntilItGoes) {
    // Declared outside the block so that the flag still exists when the roster goes and the
    // destructor sets it.
    std::atomic<bool> deleted{false};
    {
        BTranslatorRoster roster;
        auto* translator = new PrefixTranslator("t", "t", 0.5f, 1.0f, &deleted);
        ASSERT_EQ(B_OK, roster.AddTranslator(translator));
        // One reference is the creator's and one the roster's.
        EXPECT_EQ(2, translator->ReferenceCount());
        // Release returns a non-null pointer while another reference remains, here the roster's.
        EXPECT_NE(nullptr, translator->Release());
        EXPECT_FALSE(deleted);
        EXPECT_EQ(B_BAD_VALUE, roster.AddTranslator(nullptr));
    }
    EXPECT_TRUE(deleted);
}

// The release call reaches translators built in and loaded alike; images without the entry point
// are passed over.
TEST(TranslatorRosterTest, ReleaseTranslatorStateReachesEveryTranslator) {
    // Counts the calls in a plain int, which is enough because this test makes them from one
    // thread.
    struct Keeping : PrefixTranslator {
        using PrefixTranslator::PrefixTranslator;
        void ReleaseState() override { releases++; }
        int releases = 0;
    };
    // Declared before the roster, so it is destroyed after it. The roster drops the last reference
    // and so causes the write to this flag.
    std::atomic<bool> deleted{false};
    BTranslatorRoster roster;
    auto* keeping = new Keeping("k", "k", 0.5f, 1.0f, &deleted);
    ASSERT_EQ(B_OK, roster.AddTranslator(keeping));
    ASSERT_EQ(B_OK, roster.AddTranslatorImage(GOOD_TRANSLATOR_IMAGE));
    ASSERT_EQ(B_OK, roster.AddTranslatorImage(ARCHIVE_TRANSLATOR_IMAGE));
    // RTLD_NOLOAD yields a handle only if the image is already in the process. The counter found
    // through it is therefore the one the roster's translator uses, not that of a fresh copy.
    void* image = dlopen(GOOD_TRANSLATOR_IMAGE, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, image);
    auto* count = static_cast<int*>(dlsym(image, "goodReleaseCount"));
    ASSERT_NE(nullptr, count);
    // The counter lives in the image and may already have been raised by earlier use in this
    // process, so only the difference counts.
    int before = *count;

    roster.ReleaseTranslatorState();
    roster.ReleaseTranslatorState();
    EXPECT_EQ(2, keeping->releases);
    EXPECT_EQ(before + 2, *count);
    // Gives back the handle taken above, after the last read through count, which points into the
    // image.
    dlclose(image);
    // Drops the creator's reference, kept until now so that releases could be read. The roster
    // still holds its own.
    keeping->Release();
}

TEST(TranslatorRosterTest, LoadsAddOnImagesAndSaysWhyOneIsRefused) {
    ScopedTempFolder folder;
    fs::copy_file(GOOD_TRANSLATOR_IMAGE, fs::path(folder.path()) / "good");
    fs::copy_file(NO_IDENTIFY_TRANSLATOR_IMAGE, fs::path(folder.path()) / "no_identify");
    {
        FILE* text = fopen((fs::path(folder.path()) / "notes.txt").c_str(), "w");
        ASSERT_NE(nullptr, text);
        fputs("not an image\n", text);
        fclose(text);
    }

    BTranslatorRoster single;
    // The cases run in this order against one roster. The good image is accepted the first time
    // and refused as a duplicate the second, and the failures before it must leave nothing behind,
    // so the count ends at 1.
    struct Case {
        fs::path path;
        status_t status;
    } cases[] = {
        {fs::path(folder.path()) / "no_identify", B_MISSING_SYMBOL},
        {fs::path(folder.path()) / "notes.txt", B_NOT_AN_EXECUTABLE},
        {fs::path(folder.path()) / "missing", B_ENTRY_NOT_FOUND},
        {fs::path(folder.path()) / "good", B_OK},
        {fs::path(folder.path()) / "good", B_NAME_IN_USE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status, single.AddTranslatorImage(c.path.c_str())) << c.path;
    EXPECT_EQ(1, single.CountTranslators());

    // A folder: the good image is loaded, the others are skipped.
    BTranslatorRoster roster;
    // Folders are separated by colons. The first one does not exist, and that must not stop the
    // second from being searched.
    std::string path =
        (fs::path(folder.path()) / "nowhere").string() + ":" + fs::path(folder.path()).string();
    ASSERT_EQ(B_OK, roster.AddTranslators(path.c_str()));
    ASSERT_EQ(1, roster.CountTranslators());

    translator_id* ids = nullptr;
    int32 count = 0;
    ASSERT_EQ(B_OK, roster.GetAllTranslators(&ids, &count));
    translator_id id = ids[0];
    delete[] ids;
    const char* name = nullptr;
    int32 version = 0;
    // Null is passed for the info text, as a caller may leave out results it does not want.
    ASSERT_EQ(B_OK, roster.GetTranslatorInfo(id, &name, nullptr, &version));
    EXPECT_STREQ("Good test translator", name);
    EXPECT_EQ(B_TRANSLATION_MAKE_VERSION(2, 1, 0), version);
    const translation_format* formats = nullptr;
    int32 formatCount = 0;
    ASSERT_EQ(B_OK, roster.GetOutputFormats(id, &formats, &formatCount));
    EXPECT_EQ(2, formatCount);

    const char data[] = "GOODbye";
    BMemoryIO source(data, 7);
    BMallocIO out;
    // The loaded translator writes the source in capitals, so the output shows that its code ran
    // through the roster.
    ASSERT_EQ(B_OK, roster.Translate(id, &source, nullptr, &out, 'UPPR'));
    EXPECT_EQ("GOODBYE", contents(out));

    BTranslatorRoster empty;
    // When no folder in the list exists the call reports it, unlike the mixed list above, which
    // succeeds.
    EXPECT_EQ(B_ENTRY_NOT_FOUND, empty.AddTranslators((fs::path(folder.path()) / "nowhere").c_str()));
}

TEST(TranslatorRosterTest, DefaultRosterLoadsTheBuiltTranslatorsAndTheEnvironmentFolders) {
    ScopedTempFolder folder;
    fs::copy_file(GOOD_TRANSLATOR_IMAGE, fs::path(folder.path()) / "good");
    std::string extra = std::string("/nonexistent-folder:") + fs::path(folder.path()).string();
    // Must be set before Default is called, because the roster that call returns is expected to
    // hold the image from this folder already.
    ScopedEnv env("KESTRUNE_TRANSLATORS", extra);

    BTranslatorRoster* roster = BTranslatorRoster::Default();
    ASSERT_NE(nullptr, roster);
    // Both calls give the same object. It is shared by the whole process, so the test does not
    // delete it.
    EXPECT_EQ(roster, BTranslatorRoster::Default());

    translator_id* ids = nullptr;
    int32 count = 0;
    ASSERT_EQ(B_OK, roster->GetAllTranslators(&ids, &count));
    std::vector<std::string> names;
    for (int32 i = 0; i < count; i++) {
        const char* name = nullptr;
        ASSERT_EQ(B_OK, roster->GetTranslatorInfo(ids[i], &name, nullptr, nullptr));
        names.emplace_back(name);
    }
    delete[] ids;
    // The environment's folders come first, then the folder next to the platform library, in name order.
    EXPECT_EQ((std::vector<std::string>{"Good test translator", "Archive translator", "Zip translator"}),
              names);
}

TEST(TranslatorRosterTest, HoldsNoLockWhileATranslatorRuns) {
    BTranslatorRoster roster;
    // The raw pointer stays valid after add has released it, because the roster outlives both
    // threads and holds a reference.
    auto* gate = new GateTranslator;
    // Added first, so GetTranslators reaches the gate before it asks the other translator.
    add(roster, gate);
    translator_id ab = add(roster, new PrefixTranslator("ab", "ab", 0.5f));

    const char gated[] = "gate";
    // std::launch::async makes sure of a separate thread; a deferred call would not start until
    // get, and WaitEntered would never return. Only the gate accepts "gate", so the count must be
    // 1, and -1 stands for a failed call.
    auto blocked = std::async(std::launch::async, [&] {
        BMemoryIO source(gated, 4);
        translator_info* info = nullptr;
        int32 count = 0;
        status_t status = roster.GetTranslators(&source, nullptr, &info, &count);
        delete[] info;
        return status == B_OK ? count : -1;
    });
    // Without this wait the calls below could finish before the gate is entered, and the test
    // would pass without showing anything.
    gate->WaitEntered();

    // Translates, lists and adds while the gate is held, so both readers and a writer of the
    // roster must get through. The count is 2 because the listing comes before the third
    // translator is added.
    auto others = std::async(std::launch::async, [&] {
        const char data[] = "abc";
        BMemoryIO source(data, 3);
        BMallocIO out;
        status_t status = roster.Translate(ab, &source, nullptr, &out, 'OUTP');
        translator_id* ids = nullptr;
        int32 count = 0;
        roster.GetAllTranslators(&ids, &count);
        delete[] ids;
        // Its prefix does not match "gate", so it cannot change the blocked thread's count, even
        // if that thread were to see it.
        add(roster, new PrefixTranslator("late", "zz", 0.1f));
        return status == B_OK && contents(out) == "ab:abc" && count == 2;
    });
    // A wait with a limit turns a blocked roster into a failed check instead of a test that hangs.
    bool finished = others.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Comes before both get calls. While the gate is shut the first thread cannot end, and if the
    // roster did block, the second could not either.
    gate->Open();
    EXPECT_TRUE(finished) << "the roster blocked while a translator ran";
    EXPECT_TRUE(others.get());
    EXPECT_EQ(1, blocked.get());
}

TEST(TranslatorRosterTest, ConcurrentCallsFromManyThreadsAgree) {
    BTranslatorRoster roster;
    translator_id ab = add(roster, new PrefixTranslator("ab", "ab", 0.5f));
    add(roster, new PrefixTranslator("cd", "cd", 0.5f));

    constexpr int kThreads = 6;
    constexpr int kRounds = 150;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Even threads send sources for "ab" and odd ones for "cd", so an answer that reached the
    // wrong thread shows in the output.
    for (int t = 0; t < kThreads; t++) {
        // t is captured by value because the loop goes on changing it while the thread runs. The
        // rest is captured by reference and lives until the threads are joined.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; i++) {
                // The round number makes the texts differ: thread 1 sends "cd7" in round 7 and
                // must get back "cd:cd7".
                std::string data = (t % 2 == 0 ? "ab" : "cd") + std::to_string(i);
                BMemoryIO source(data.data(), data.size());
                translator_info* info = nullptr;
                int32 count = 0;
                if (roster.GetTranslators(&source, nullptr, &info, &count) != B_OK || count != 1)
                    failures++;
                // The id is read before the array is freed. If the count was not 1 the id is 0,
                // and the translation below then fails and is counted too.
                translator_id id = count == 1 ? info[0].translator : 0;
                delete[] info;
                BMallocIO out;
                // No rewind is needed here, because GetTranslators puts the source back to where
                // it started.
                if (roster.Translate(id, &source, nullptr, &out, 'OUTP') != B_OK ||
                    contents(out) != std::string(t % 2 == 0 ? "ab:" : "cd:") + data)
                    failures++;
                // One thread adds translators while the others use the roster. The prefix matches
                // no source in this test, so the expected count of one match holds throughout.
                if (t == 0 && i % 10 == 0)
                    add(roster, new PrefixTranslator("never", "\x01", 0.1f));
            }
        });
    }
    // Joining first makes the totals below final and keeps the captured locals alive for as long
    // as a thread uses them.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
    // Thread 0 adds one in rounds 0, 10 and so on up to 140, which is 15, so the roster ends with
    // 17.
    EXPECT_EQ(2 + kRounds / 10, roster.CountTranslators());
    (void)ab;
}

} // namespace
