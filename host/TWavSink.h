#pragma once
/// A sink that writes each track as a WAV file into a folder, in the source's bit depth or a chosen one.

#include <host/TAudioSink.h>
#include <host/sample_format.h>

#include <vector>

#include <sndfile.h>

/// Writes "NN - name.wav" files: the playlist number keeps equal entry names apart.
class TWavSink : public TAudioSink {
public:
    /// folder must exist. bits: "16", "24" or "32f" (floating point), or empty for the depth of
    /// each track's source; reducing to 16 bits dithers.
    explicit TWavSink(const std::string& folder, const std::string& bits = std::string());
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

private:
    std::string fFolder;
    std::string fPath;
    /// Where the track is written until it is complete: a hidden name in the same folder.
    std::string fTemporaryPath;
    std::string fBits;
    SNDFILE* fFile = nullptr;
    int fChannels = 0;
    int32 fSourceBits = 16;
    /// The file's bits, 0 for floating point.
    int fFileBits = 16;
    TDither fDither;
    std::vector<int32_t> fWide;
    std::vector<int16_t> fNarrow;
    std::vector<float> fFloat;
};
