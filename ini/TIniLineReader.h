#pragma once
/// TIniLineReader: cuts a stream into the lines the INI parser reads, in large blocks.
///
/// A line ends after a line feed or after max bytes, whichever comes first; a carriage return
/// directly before the line feed goes with it. The end of the stream, or a read error, ends the text.

#include <support/DataIO.h>

#include <memory>
#include <string>

class TIniLineReader {
public:
    /// Reads from stream's current position; lines hold at most max bytes.
    TIniLineReader(BPositionIO* stream, size_t max);

    /// The next line without its line feed (and the carriage return before it), or false at the end.
    /// The text stays valid until the next call; it may contain NUL bytes.
    bool Next(const char** text, size_t* length);

private:
    bool Fill();

    static constexpr size_t kBlockSize = 64 * 1024;

    BPositionIO* fStream;
    size_t fMax;
    std::unique_ptr<char[]> fBlock;
    size_t fStart = 0;
    size_t fEnd = 0;
    bool fAtEnd = false;
    /// A line that runs over the end of a block is gathered here.
    std::string fSpill;
};
