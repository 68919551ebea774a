// The zip translator's own reader of central directories against libzip, on arbitrary bytes: a
// directory the reader takes, libzip must take too, and both must give the same listing (names in
// UTF-8, in order, and the charset verdict) and the same places of stored entries. What the reader
// does not take is libzip's, and the translator hands it over untouched.

#include <translators/common/TGatheredNames.h>
#include <translators/common/file_identity.h>
#include <translators/zip/TZipDirectorySession.h>
#include <translators/zip/TZipSession.h>

#include <support/DataIO.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Stored entries whose place is asked for, per input.
constexpr int32 kLocated = 64;

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BMemoryIO source(data, size);
    TZipDirectorySession reader{FileIdentity()};
    if (reader.Check(&source) != B_OK)
        return 0;
    TZipSession libzip{FileIdentity()};
    source.Seek(0, SEEK_SET);
    check(libzip.Open(&source, nullptr) == B_OK);
    TGatheredNames ours;
    TGatheredNames theirs;
    source.Seek(0, SEEK_SET);
    const status_t listed = reader.List(&source, nullptr, &ours, nullptr);
    source.Seek(0, SEEK_SET);
    check(listed == libzip.List(&source, nullptr, &theirs, nullptr));
    check(ours.names == theirs.names && ours.verdict == theirs.verdict);
    for (int32 index = 0; index <= std::min<int32>(int32(ours.names.size()), kLocated); index++) {
        off_t start[2] = {};
        off_t length[2] = {};
        source.Seek(0, SEEK_SET);
        const status_t found = reader.Locate(&source, index, &start[0], &length[0]);
        source.Seek(0, SEEK_SET);
        check(found == libzip.Locate(&source, index, &start[1], &length[1]));
        check(found != B_OK || (start[0] == start[1] && length[0] == length[1]));
    }
    return 0;
}
