#pragma once
/// Where pictures embedded in tracks are written for a front end that shows covers: a private
/// folder of the player's own (mode 0700, under $TMPDIR), holding the playing track's picture only,
/// removed with the object.

#include <string>

class TCoverFiles {
public:
    TCoverFiles() = default;
    ~TCoverFiles();
    TCoverFiles(const TCoverFiles&) = delete;
    TCoverFiles& operator=(const TCoverFiles&) = delete;

    /// Writes the picture embedded in the audio file at track (if any) and returns its path; the
    /// previous picture goes. Empty when the file has none or it cannot be written.
    std::string Write(const std::string& track);

private:
    std::string fFolder;
    std::string fCurrent;
    unsigned fCount = 0;
};
