#pragma once
/// A sink that writes each track as a 16-bit WAV file into a folder.

#include <host/TAudioSink.h>

#include <sndfile.h>

/// Writes "NN - name.wav" files: the playlist number keeps equal entry names apart.
class TWavSink : public TAudioSink {
public:
    /// folder must exist.
    explicit TWavSink(const std::string& folder);
    ~TWavSink() override;

    status_t Open(const PlayerInfoStruct& info, int number, int numberWidth, const std::string& name,
                  std::string& error) override;
    status_t Write(const char* data, int size, std::string& error) override;
    /// A complete track's file is renamed over its name only now; an incomplete one is removed, so a
    /// half track never looks finished and never replaces a file that was there.
    status_t Close(bool complete, std::string& error) override;
    const char* Verb() const override { return "written"; }

    /// The file name a track gets: number with numberWidth digits, " - ", the name without its
    /// extension, ".wav"; the name is shortened (on a UTF-8 character boundary) so that the whole
    /// fits in maxBytes.
    static std::string FileNameFor(int number, int numberWidth, const std::string& name,
                                   size_t maxBytes = 255);
    /// The path of the file being written, or of the last one written.
    const std::string& CurrentPath() const { return fPath; }

private:
    std::string fFolder;
    std::string fPath;
    /// Where the track is written until it is complete: a hidden name in the same folder.
    std::string fTemporaryPath;
    SNDFILE* fFile = nullptr;
    int fChannels = 0;
};
