#pragma once
// Helpers shared by the INI tests: a text dump of a document and streams over test texts.

#include <ini/TIniFile.h>

#include <support/DataIO.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ini_test {

// One line per section ("S name"), comment ("C text") and pair ("P key|value"), in document order.
// A carriage return shows as "\r" so that a stray one is visible in a failure message.
inline std::string dump(const TIniFile& ini) {
    auto visible = [](const char* text) {
        std::string out;
        for (const char* c = text; *c; c++) {
            if (*c == '\r')
                out += "\\r";
            else
                out += *c;
        }
        return out;
    };
    std::string out;
    for (int32 i = 0; i < ini.CountSections(); i++) {
        TIniFileSection* section = ini.SectionAt(i);
        out += "S " + visible(section->Name()) + "\n";
        std::istringstream comments(section->Comments().String());
        for (std::string line; std::getline(comments, line);)
            out += "C " + visible(line.c_str()) + "\n";
        for (int32 p = 0; p < section->CountPairs(); p++) {
            TIniFilePair* pair = section->PairAt(p);
            out += "P " + visible(pair->Key()) + "|" + visible(pair->Value()) + "\n";
        }
    }
    return out;
}

// A read-only view of a text that hands out at most `step` bytes per Read, to shake out block handling.
// From byte `failAt` on, every read fails.
class TrickleIO : public BPositionIO {
public:
    TrickleIO(const std::string& text, size_t step, size_t failAt = SIZE_MAX)
        : fText(text), fStep(step), fFailAt(failAt) {}

    ssize_t ReadAt(off_t position, void* buffer, size_t size) override {
        if (position < 0 || size_t(position) >= fFailAt)
            return B_IO_ERROR;
        if (size_t(position) >= fText.size())
            return 0;
        size_t count = std::min({size, fStep, fText.size() - size_t(position), fFailAt - size_t(position)});
        memcpy(buffer, fText.data() + position, count);
        return ssize_t(count);
    }
    ssize_t WriteAt(off_t, const void*, size_t) override { return B_ERROR; }
    off_t Seek(off_t position, uint32 mode) override {
        if (mode == SEEK_SET)
            fPosition = position;
        else if (mode == SEEK_CUR)
            fPosition += position;
        else
            fPosition = off_t(fText.size()) + position;
        return fPosition;
    }
    off_t Position() const override { return fPosition; }

private:
    std::string fText;
    size_t fStep;
    size_t fFailAt;
    off_t fPosition = 0;
};

// The bytes a BMallocIO holds.
inline std::string contents(const BMallocIO& io) {
    return std::string(static_cast<const char*>(io.Buffer()), io.BufferLength());
}

// A BMallocIO that starts out holding text.
inline void fill(BMallocIO& io, const std::string& text) {
    io.WriteAt(0, text.data(), text.size());
    io.Seek(0, SEEK_SET);
}

} // namespace ini_test
