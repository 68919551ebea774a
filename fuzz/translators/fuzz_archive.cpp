// Feeds arbitrary bytes to the archive translator the way the add-on does: through the roster, with
// the bytes as a BMemoryIO source. The translator is asked whether it takes the source for listing and
// for extraction, lists it, and extracts every listed entry into memory.
//
// Work per input is bounded here so that a valid but huge archive is not mistaken for a hang: at most
// kMaxEntries entries are extracted, and a destination takes at most kMaxOutput bytes before it
// refuses further writes.

#include <plugin/api/archive_protocol.h>

#include <app/Message.h>
#include <support/DataIO.h>
#include <translation/TranslatorRoster.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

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
};

// Refuses every write, like the unopened file the lister passes as its destination.
class RefusingIO : public BMallocIO {
public:
    ssize_t WriteAt(off_t, const void*, size_t) override { return B_NO_INIT; }
};

BTranslatorRoster* roster() {
    static BTranslatorRoster* instance = [] {
        auto* r = new BTranslatorRoster();
        if (r->AddTranslatorImage(ARCHIVE_TRANSLATOR_IMAGE) != B_OK)
            abort();
        return r;
    }();
    return instance;
}

// Whether the roster offers a translator for wantType, as FindTreater asks; its id in *id.
bool offered(BPositionIO* source, uint32 wantType, translator_id* id) {
    translator_info* info = nullptr;
    int32 count = 0;
    bool found = false;
    if (roster()->GetTranslators(source, nullptr, &info, &count, 0, nullptr, wantType) == B_OK) {
        for (int32 i = 0; i < count && !found; i++) {
            if (info[i].capability > 0) {
                *id = info[i].translator;
                found = true;
            }
        }
    }
    delete[] info;
    return found;
}

} // namespace

// The translator image is loaded before fuzzing starts, so that libFuzzer sees its coverage counters.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    roster();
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

    for (int32 index = 0; index <= count; index++) {
        BMessage ioExtension;
        ioExtension.AddInt32(kArchiveTargetField, index);
        CappedIO out;
        source.Seek(0, SEEK_SET);
        status_t status = roster()->Translate(id, &source, &ioExtension, &out, kArchiveExtractType);
        // Past the end of a complete listing there is no entry to extract.
        if (listed == B_OK && index == count && count < kMaxEntries) {
            int32 total = 0;
            type_code type;
            if (listing.GetInfo(kArchiveEntryField, &type, &total) == B_OK && total == count)
                check(status != B_OK);
        }
        if (status == B_OK)
            check(out.BufferLength() <= kMaxOutput);
    }
    return 0;
}
