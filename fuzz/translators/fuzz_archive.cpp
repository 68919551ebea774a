// Feeds arbitrary bytes to the archive translators the way the add-on does: through the roster, with
// the bytes as a BMemoryIO source. The translators are asked whether they take the source for listing
// and for extraction, the best one lists it and extracts every listed entry into memory. Then the
// bytes go into a file and the entries are asked for again in an order drawn from the input, over
// fresh streams as the add-on opens them, so that the translator's kept sessions read on, reopen and
// recover; every answer must be the one the first pass gave.
//
// Work per input is bounded here so that a valid but huge archive is not mistaken for a hang: at most
// kMaxEntries entries are extracted, and a destination takes at most kMaxOutput bytes before it
// refuses further writes.

#include <plugin/api/archive_protocol.h>

#include <app/Message.h>
#include <storage/File.h>
#include <support/DataIO.h>
#include <translation/TranslatorRoster.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <unistd.h>

namespace {

constexpr int32 kMaxEntries = 64;
constexpr size_t kMaxOutput = 4 * 1024 * 1024;

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// Takes up to kMaxOutput bytes, then refuses like a full disk.
class CappedIO : public BMallocIO {
public:
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override {
        if (position < 0 || uint64(position) + size > kMaxOutput)
            return B_DEVICE_FULL;
        return BMallocIO::WriteAt(position, buffer, size);
    }
    // A size announced beyond the cap is refused before any write, as the add-on's output does.
    status_t SetSize(off_t size) override {
        return size < 0 || uint64(size) > kMaxOutput ? status_t(B_DEVICE_FULL) : BMallocIO::SetSize(size);
    }
};

// Refuses every write, like the unopened file the lister passes as its destination.
class RefusingIO : public BMallocIO {
public:
    ssize_t WriteAt(off_t, const void*, size_t) override { return B_NO_INIT; }
};

BTranslatorRoster* roster() {
    static BTranslatorRoster* instance = [] {
        auto* r = new BTranslatorRoster();
        if (r->AddTranslatorImage(ARCHIVE_TRANSLATOR_IMAGE) != B_OK ||
            r->AddTranslatorImage(ZIP_TRANSLATOR_IMAGE) != B_OK)
            abort();
        return r;
    }();
    return instance;
}

// Whether the roster offers a translator for wantType, as FindTreater asks; the one of greatest
// capability in *id.
bool offered(BPositionIO* source, uint32 wantType, translator_id* id) {
    translator_info* info = nullptr;
    int32 count = 0;
    float best = 0;
    if (roster()->GetTranslators(source, nullptr, &info, &count, 0, nullptr, wantType) == B_OK) {
        for (int32 i = 0; i < count; i++) {
            if (info[i].capability > best) {
                *id = info[i].translator;
                best = info[i].capability;
            }
        }
    }
    delete[] info;
    return best > 0;
}

// One extraction's outcome.
struct Outcome {
    status_t status;
    std::string bytes;
    bool operator==(const Outcome& other) const = default;
};

Outcome extract(translator_id id, BPositionIO* source, int32 index) {
    BMessage ioExtension;
    ioExtension.AddInt32(kArchiveTargetField, index);
    CappedIO out;
    source->Seek(0, SEEK_SET);
    status_t status = roster()->Translate(id, source, &ioExtension, &out, kArchiveExtractType);
    if (status == B_OK)
        check(out.BufferLength() <= kMaxOutput);
    return {status,
            status == B_OK ? std::string(static_cast<const char*>(out.Buffer()), out.BufferLength()) : ""};
}

// The file the session pass reads, one per fuzzing process.
const std::string& session_file() {
    static const std::string path = [] {
        const char* base = getenv("TMPDIR");
        return std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/fuzz-archive-" +
               std::to_string(getpid());
    }();
    return path;
}

} // namespace

// The translator image is loaded before fuzzing starts, so that libFuzzer sees its coverage counters.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    roster();
    // The path is built before the handler is registered, so that it is destroyed only after the
    // handler has run (exit undoes both in the reverse order of their making).
    session_file();
    atexit([] { unlink(session_file().c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BMemoryIO source(data, size);
    translator_id listId = 0;
    translator_id extractId = 0;
    bool lists = offered(&source, kArchiveListType, &listId);
    bool extracts = offered(&source, kArchiveExtractType, &extractId);
    // One judgement of the source serves both requests.
    check(lists == extracts);

    if (!lists)
        return 0;
    translator_id id = extractId;

    BMessage listing;
    RefusingIO nowhere;
    source.Seek(0, SEEK_SET);
    status_t listed = roster()->Translate(id, &source, &listing, &nowhere, kArchiveListType);

    // Every listed name is readable text; a failed listing still extracts what it listed, since
    // entries before the damage are the ones a user can still get.
    int32 count = 0;
    const char* name = nullptr;
    while (count < kMaxEntries && listing.FindString(kArchiveEntryField, count, &name) == B_OK) {
        check(name != nullptr);
        (void)strlen(name);
        count++;
    }

    std::map<int32, Outcome> first;
    for (int32 index = 0; index <= count; index++) {
        Outcome outcome = extract(id, &source, index);
        // Past the end of a complete listing there is no entry to extract.
        if (listed == B_OK && index == count && count < kMaxEntries) {
            int32 total = 0;
            type_code type;
            if (listing.GetInfo(kArchiveEntryField, &type, &total) == B_OK && total == count)
                check(outcome.status != B_OK);
        }
        first[index] = std::move(outcome);
    }

    // The session pass. A file rewritten within one tick of its clock keeps its size and time, so the
    // sessions of the last input are let go first, as the add-on's clean-up does between runs.
    roster()->ReleaseTranslatorState();
    {
        BFile file(session_file().c_str(), B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE);
        if (file.InitCheck() != B_OK || file.Write(data, size) != ssize_t(size))
            return 0;
    }
    std::minstd_rand random(uint32(size) * 2654435761u + (size > 0 ? data[size - 1] : 0));
    for (int32 request = 0; request < 2 * (count + 1); request++) {
        int32 index = int32(random() % uint32(count + 1));
        BFile file(session_file().c_str(), B_READ_ONLY);
        check(extract(id, &file, index) == first[index]);
    }
    roster()->ReleaseTranslatorState();
    return 0;
}
