// Arbitrary bytes (NUL bytes, lone carriage returns, lines far longer than L, no line feed at all) are
// loaded with a small and a large line length, written to memory and loaded again. Wherever every
// written line fits in L, the second load must give the same document as the first.
//
// The first byte picks the small line length; the rest is the text.

#include <base/zstring.h>
#include <ini/TIniFile.h>
#include <ini/ini_name.h>

#include <support/DataIO.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string dump(const TIniFile& ini) {
    std::string out;
    for (int32 i = 0; i < ini.CountSections(); i++) {
        TIniFileSection* section = ini.SectionAt(i);
        out += "S ";
        out += section->Name();
        out += '\n';
        out += section->Comments().String();
        for (int32 p = 0; p < section->CountPairs(); p++) {
            out += "P ";
            out += section->PairAt(p)->Key();
            out += '|';
            out += section->PairAt(p)->Value();
            out += '\n';
        }
    }
    return out;
}

bool lines_fit(const char* text, size_t length, size_t L) {
    size_t start = 0;
    for (size_t i = 0; i < length; i++) {
        if (text[i] == '\n') {
            if (i - start > L)
                return false;
            start = i + 1;
        }
    }
    return length - start <= L;
}

// A later section named exactly like the global one is written without a head and so joins the
// section before it on reading: the one layout that cannot come back the same.
bool has_second_global(const TIniFile& ini) {
    for (int32 i = 1; i < ini.CountSections(); i++) {
        if (std::strcmp(ini.SectionAt(i)->Name(), "_TIniF_GlobalSec") == 0)
            return true;
    }
    return false;
}

// The reader as first written: one byte per Read call into buffers of L+1 bytes, each line then
// taken apart with the zero-terminated string helpers. The document must match it exactly.
int reference_read_line(BPositionIO* stream, char* buffer, int count) {
    int n = 0;
    while (n < count - 1) {
        char c;
        if (stream->Read(&c, 1) <= 0)
            break;
        buffer[n++] = c;
        if (c == '\n') {
            buffer[n - 1] = '\0';
            if (n >= 2 && buffer[n - 2] == '\r')
                buffer[n - 2] = '\0';
            return n;
        }
    }
    buffer[n] = '\0';
    return n;
}

std::string reference_dump(const uint8_t* data, size_t size, int L) {
    BMemoryIO stream(data, size);
    std::vector<char> lineBuffer(size_t(L) + 1), keyBuffer(size_t(L) + 1), valueBuffer(size_t(L) + 1);
    char* line = lineBuffer.data();
    char* key = keyBuffer.data();
    char* value = valueBuffer.data();
    std::string out = "S _TIniF_GlobalSec\n", comments, pairs;
    while (reference_read_line(&stream, line, L + 1) > 0) {
        trimleft(line, line);
        if (line[0] == '\0')
            continue;
        if (line[0] == ';') {
            mid(line, line, 2, 0);
            trim(line, line);
            comments += std::string(line) + "\n";
        } else if (line[0] == '[') {
            int p = instr(line, "]", 1);
            key[0] = '\0';
            if (p > 2)
                mid(key, line, 2, p - 2);
            trim(key, key);
            out += comments + pairs + "S " + key + "\n";
            comments.clear();
            pairs.clear();
        } else {
            int p = instr(line, "=", 1);
            key[0] = '\0';
            if (p > 1) {
                mid(key, line, 1, p - 1);
                trim(key, key);
            }
            mid(value, line, p == 0 ? 1 : p + 1, 0);
            trim(value, value);
            pairs += std::string("P ") + key + "|" + value + "\n";
        }
    }
    return out + comments + pairs;
}

// The first pair of the section whose key matches, found the slow way.
TIniFilePair* first_match(TIniFileSection* section, const char* key) {
    for (int32 p = 0; p < section->CountPairs(); p++) {
        const char* other = section->PairAt(p)->Key();
        if (ini_name_equal(other, strlen(other), key, strlen(key)))
            return section->PairAt(p);
    }
    return nullptr;
}

void check(const uint8_t* data, size_t size, int L) {
    BMallocIO io;
    io.Write(data, size);
    std::string first;
    bool comparable;
    {
        TIniFile ini(&io, L);
        first = dump(ini);
        if (first != reference_dump(data, size, L)) {
            fprintf(stderr, "differs from the reference reader (L=%d)\n--- ours\n%s--- reference\n%s", L,
                    first.c_str(), reference_dump(data, size, L).c_str());
            abort();
        }
        comparable = !has_second_global(ini);
        for (int32 i = 0; i < ini.CountSections(); i++) {
            TIniFileSection* section = ini.SectionAt(i);
            if (ini.FindSection(section->Name()) == nullptr)
                abort();
            for (int32 p = 0; p < section->CountPairs(); p++) {
                const char* key = section->PairAt(p)->Key();
                if (section->FindPair(key) != first_match(section, key))
                    abort();
            }
        }
        if (!ini.Flush(true))
            abort();
    }
    std::string text(static_cast<const char*>(io.Buffer()), io.BufferLength());
    if (!comparable || !lines_fit(text.data(), text.size(), size_t(L)))
        return;
    TIniFile again(&io, L);
    std::string second = dump(again);
    if (second != first) {
        fprintf(stderr, "second load differs (L=%d)\n--- first\n%s--- second\n%s", L, first.c_str(),
                second.c_str());
        abort();
    }
    // The same document writes the same bytes.
    if (!again.Flush(true) || std::string(static_cast<const char*>(io.Buffer()), io.BufferLength()) != text)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    int small = 1 + data[0] % 40;
    check(data + 1, size - 1, small);
    check(data + 1, size - 1, 4096);
    return 0;
}
