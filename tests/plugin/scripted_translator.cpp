/*
 * Plays an archive translator from a text script, so that listings, extractions and their failures
 * come out as a test wrote them. Identify checks the kind of output asked for and the magic;
 * Translate then reads the whole source, parses it anew and either lists the entries or writes the
 * one whose index the message names. Nothing parsed outlives a call. What calls share is the
 * counters, which are atomic, and the extraction hook, which has its own lock.
 */
#include <tests/plugin/scripted_translator.h>

#include <plugin/api/archive_protocol.h>

#include <app/Message.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// Reads from the source's current position, so the caller must have it at the start. A read error
// ends the loop just as the end of the data does, leaving the bytes read so far.
std::string ReadAll(BPositionIO* source) {
    std::string bytes;
    char buffer[4096];
    ssize_t got;
    while ((got = source->Read(buffer, sizeof(buffer))) > 0)
        bytes.append(buffer, size_t(got));
    return bytes;
}

struct Script {
    int sleepMs = 0;
    bool throwOnList = false;
    bool noList = false;
    std::string error;
    std::string cut;
    // A negative cause or announced size means that the script gave none, so 0 can still be
    // scripted for either.
    int32 cause = -1;
    long long announcedSize = -1;
    std::vector<std::pair<std::string, std::string>> entries;
};

// Drops the magic by length without checking it, and throws on input shorter than that. Entries
// keep the order of their lines, and that position is the index by which extraction asks for them.
Script Parse(const std::string& bytes) {
    Script script;
    std::istringstream in(bytes.substr(strlen(kScriptedMagic)));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#sleep ", 0) == 0)
            script.sleepMs = std::stoi(line.substr(7));
        else if (line == "#throw")
            script.throwOnList = true;
        else if (line == "#nolist")
            script.noList = true;
        else if (line.rfind("#error ", 0) == 0)
            script.error = line.substr(7);
        else if (line.rfind("#cut ", 0) == 0)
            script.cut = line.substr(5);
        else if (line.rfind("#cause ", 0) == 0)
            script.cause = std::stoi(line.substr(7));
        else if (line.rfind("#size ", 0) == 0)
            script.announcedSize = std::stoll(line.substr(6));
        else {
            // "a.mp3\tA" gives the name "a.mp3" and the content "A"; a line without a tab is all
            // name, with empty content.
            const size_t tab = line.find('\t');
            script.entries.emplace_back(line.substr(0, tab),
                                        tab == std::string::npos ? "" : line.substr(tab + 1));
        }
    }
    return script;
}

// As a translator tells a failure: its text, and its cause when the script gives one (older translators
// give none).
void TellError(const Script& script, BMessage* ioExtension) {
    ioExtension->AddString(kArchiveErrorField, script.error.c_str());
    if (script.cause >= 0)
        ioExtension->AddInt32(kArchiveCauseField, script.cause);
}

// Counts down in the destructor, so the scripted throws also leave the count right.
struct ActiveScope {
    std::atomic<int32>& active;
    explicit ActiveScope(std::atomic<int32>& counter) : active(counter) { ++active; }
    ~ActiveScope() { --active; }
};

} // namespace

ScriptedTranslator::ScriptedTranslator(const char* name, const char* info, float capability)
    : fName(name), fInfo(info), fCapability(capability) {}

void ScriptedTranslator::SetExtractHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(fHookLock);
    fExtractHook = std::move(hook);
}

// The count of active calls is left alone: a call still running will lower it on return, which
// would take a zeroed count below zero.
void ScriptedTranslator::Reset() {
    fListCalls = 0;
    fExtractCalls = 0;
    fReleaseCalls = 0;
    SetExtractHook(nullptr);
}

status_t ScriptedTranslator::Identify(BPositionIO* source, const translation_format*, BMessage*,
                                      translator_info* outInfo, uint32 outType) {
    if (outType != kArchiveListType && outType != kArchiveExtractType)
        return B_NO_TRANSLATOR;
    char head[8];
    if (source->Read(head, sizeof(head)) != ssize_t(sizeof(head)) || memcmp(head, kScriptedMagic, 8) != 0)
        return B_NO_TRANSLATOR;
    outInfo->type = 'KSTR';
    outInfo->group = 0;
    outInfo->quality = 1.0f;
    outInfo->capability = fCapability;
    strncpy(outInfo->name, fName.c_str(), sizeof(outInfo->name) - 1);
    strncpy(outInfo->MIME, "application/x-kestrune-scripted", sizeof(outInfo->MIME) - 1);
    return B_OK;
}

status_t ScriptedTranslator::Translate(BPositionIO* source, const translator_info*, BMessage* ioExtension,
                                       uint32 outType, BPositionIO* destination) {
    ActiveScope scope(fActive);
    const Script script = Parse(ReadAll(source));
    if (outType == kArchiveListType) {
        // Counted before the wait and the scripted failures, so a listing that fails counts too.
        ++fListCalls;
        if (script.sleepMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(script.sleepMs));
        if (script.throwOnList)
            throw std::runtime_error("scripted listing failure");
        if (!script.error.empty()) {
            TellError(script, ioExtension);
            return B_ERROR;
        }
        if (!script.noList) {
            for (const auto& entry : script.entries)
                ioExtension->AddString(kArchiveEntryField, entry.first.c_str());
        }
        if (!script.cut.empty()) {
            ioExtension->AddString(kArchiveErrorField, script.cut.c_str());
            return B_ILLEGAL_DATA;
        }
        return B_OK;
    }
    if (outType != kArchiveExtractType)
        return B_NO_TRANSLATOR;
    ++fExtractCalls;
    int32 target = -1;
    // With three entries, 0 to 2 are accepted. This comes before the scripted error, so a bad
    // index is reported as such even in a failing archive.
    if (ioExtension->FindInt32(kArchiveTargetField, &target) != B_OK || target < 0 ||
        size_t(target) >= script.entries.size())
        return B_BAD_INDEX;
    if (!script.error.empty()) {
        TellError(script, ioExtension);
        return B_ERROR;
    }
    // A destination that refuses the announced size ends the extraction before any byte is
    // written.
    if (script.announcedSize >= 0) {
        const status_t sized = destination->SetSize(off_t(script.announcedSize));
        if (sized != B_OK)
            return sized;
    }
    const std::string& content = script.entries[size_t(target)].second;
    if (content.rfind("!zeros ", 0) == 0) {
        long long left = std::stoll(content.substr(7));
        const std::string zeros(64 * 1024, '\0');
        // 100000 zeros go out as one write of 65536 bytes and one of 34464. A short write only
        // lowers what is left by the bytes taken.
        while (left > 0) {
            const size_t piece = size_t(std::min<long long>(left, (long long)zeros.size()));
            const ssize_t written = destination->Write(zeros.data(), piece);
            if (written < 0)
                return status_t(written);
            left -= written;
        }
        return B_OK;
    }
    if (content.rfind("!refusedby ", 0) == 0) {
        const size_t bar = content.find('|');
        // Commas around both the list and the name make only whole names match: "Arc" is not found
        // in ",Arc2,Zip,".
        const std::string refusing = "," + content.substr(11, bar - 11) + ",";
        if (bar != std::string::npos && refusing.find("," + fName + ",") != std::string::npos) {
            destination->Write("half", 4);
            ioExtension->AddString(kArchiveErrorField,
                                   (std::string(kReasonUnsupported) + ": by " + fName).c_str());
            return B_UNSUPPORTED;
        }
        const std::string data = content.substr(bar + 1);
        return destination->Write(data.data(), data.size()) == ssize_t(data.size()) ? status_t(B_OK)
                                                                                    : status_t(B_IO_ERROR);
    }
    if (content == "!fail") {
        destination->Write("half", 4);
        return B_ERROR;
    }
    if (content == "!throw") {
        destination->Write("half", 4);
        // An int is no std::exception, so only a handler for int or for everything catches it,
        // unlike the listing's runtime_error.
        throw 42;
    }
    if (destination->Write(content.data(), content.size()) != ssize_t(content.size()))
        return B_IO_ERROR;
    // Only entries with plain content get this far, as the special ones have returned or thrown.
    // The hook is copied under the lock and run outside it, so it may block or call SetExtractHook
    // itself without a deadlock.
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(fHookLock);
        hook = fExtractHook;
    }
    if (hook)
        hook();
    return B_OK;
}
