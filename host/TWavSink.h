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
    /// An incomplete file is removed, so a half track never looks finished.
    status_t Close(bool complete, std::string& error) override;
    const char* Verb() const override { return "written"; }

    /// The file name a track gets: number with numberWidth digits, " - ", the name without its
    /// extension, ".wav".
    static std::string FileNameFor(int number, int numberWidth, const std::string& name);
    /// The path of the file being written, or of the last one written.
    const std::string& CurrentPath() const { return fPath; }

private:
    std::string fFolder;
    std::string fPath;
    SNDFILE* fFile = nullptr;
    int fChannels = 0;
};
