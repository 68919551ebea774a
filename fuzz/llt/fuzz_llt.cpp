// Arbitrary bytes as an LLT text, read with the loader's own line length and with a much longer one
// (so that values beyond 2047 bytes reach the loader), then loaded a second time into the same table.
// Whatever the references form (chains, cycles, self references), loading must end, and the texts may
// grow by no more than the reference budget per load.
//
// The first byte picks the line length; the rest is the text.

#include <ini/TIniFile.h>
#include <llt/TLLT.h>

#include <support/DataIO.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

size_t table_size(const TLLT& table) {
    size_t total = 0;
    for (const auto& [key, text] : table.TextMap())
        total += key.size() + text.size();
    return total;
}

void check(const uint8_t* data, size_t size, int L) {
    TLLT table;
    for (int round = 0; round < 2; round++) {
        BMemoryIO stream(data, size);
        TIniFile ini(&stream, L);
        const size_t before = table_size(table);
        const std::string language = table.LanguageName();
        const int32 result = table.Load(&ini);
        if (result != 0 && result != -1)
            abort();
        if (result == -1) {
            // A failed load changes nothing.
            if (table_size(table) != before || table.LanguageName() != language)
                abort();
            return;
        }
        // Decoding only shrinks a value (a key written twice copies the first one's value), and
        // references add at most the budget.
        if (table_size(table) > before + table.TextMap().size() * (size + 1) + TLLT::kMaxReferenceGrowth)
            abort();
    }
    for (const auto& [key, text] : table.TextMap()) {
        if (std::strcmp(table.Text(key.c_str()), text.c_str()) != 0)
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const int small = data[0] % 2 == 0 ? TLLT::kLineLength : 1 + data[0] % 64;
    check(data + 1, size - 1, small);
    check(data + 1, size - 1, 1 << 16);
    return 0;
}
