#pragma once
// An in-process archive translator driven by the text of its "archives", so that each test states in its
// fixture what the translator does:
//
//   KSTRARC                 first line: the magic that makes the translator accept the file
//   #sleep 200              listing waits this many milliseconds first
//   #throw                  listing throws
//   #nolist                 listing succeeds without any "Arc/entry" field
//   #error TEXT             listing and extraction fail with "Arc/error" = TEXT
//   #cause N                and with "Arc/cause" = N beside it
//   #size N                 extraction announces N bytes (SetSize) before it writes
//   #cut TEXT               listing gives every entry, then fails with "Arc/error" = TEXT
//   name<TAB>content        one entry; content "!fail" writes a few bytes then fails, "!throw" throws,
//                           "!zeros N" writes N zero bytes in 64 KiB writes until one fails,
//                           "!refusedby NAMES|DATA": a translator named in NAMES (comma-separated)
//                           writes a little and calls the compression unsupported, any other writes DATA

#include <translation/Translator.h>
#include <translation/TranslatorRoster.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class ScriptedTranslator : public BTranslator {
public:
    ScriptedTranslator(const char* name, const char* info, float capability);

    const char* TranslatorName() const override { return fName.c_str(); }
    const char* TranslatorInfo() const override { return fInfo.c_str(); }
    int32 TranslatorVersion() const override { return 100; }
    status_t Identify(BPositionIO* source, const translation_format* format, BMessage* ioExtension,
                      translator_info* outInfo, uint32 outType) override;
    status_t Translate(BPositionIO* source, const translator_info* info, BMessage* ioExtension,
                       uint32 outType, BPositionIO* destination) override;
    void ReleaseState() override { ++fReleaseCalls; }

    /// Runs `hook` inside every extraction, after the entry's bytes were written; null for none.
    void SetExtractHook(std::function<void()> hook);
    void Reset();
    int32 ListCalls() const { return fListCalls.load(); }
    int32 ExtractCalls() const { return fExtractCalls.load(); }
    /// How often the roster told the translator to let go of what it keeps.
    int32 ReleaseCalls() const { return fReleaseCalls.load(); }
    /// Translate calls that have started and not returned yet.
    int32 ActiveCalls() const { return fActive.load(); }

private:
    std::string fName;
    std::string fInfo;
    float fCapability;
    std::atomic<int32> fListCalls{0};
    std::atomic<int32> fExtractCalls{0};
    std::atomic<int32> fReleaseCalls{0};
    std::atomic<int32> fActive{0};
    std::mutex fHookLock;
    std::function<void()> fExtractHook;
};

/// The magic line of a scripted archive.
inline constexpr const char* kScriptedMagic = "KSTRARC\n";
