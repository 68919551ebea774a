#include <host/TWavSink.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Read, not set and reset: umask(2) would change it for the whole process meanwhile.
mode_t process_umask() {
    static const mode_t mask = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("Umask:", 0) == 0) {
                return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8));
            }
        }
        return mode_t(022);
    }();
    return mask;
}

} // namespace

TWavSink::TWavSink(const std::string& folder, const std::string& bits) : fFolder(folder), fBits(bits) {
    if (!fFolder.empty() && fFolder.back() != '/') {
        fFolder += '/';
    }
}

TWavSink::~TWavSink() {
    std::string ignored;
    if (fFile != nullptr) {
        Close(false, ignored);
    }
}

std::string TWavSink::FileNameFor(int number, int numberWidth, const std::string& name, size_t maxBytes) {
    std::string digits = std::to_string(number);
    if (int(digits.size()) < numberWidth) {
        digits.insert(0, numberWidth - digits.size(), '0');
    }
    std::string stem = name;
    size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        stem.erase(dot);
    }
    if (stem.empty()) {
        stem = "track";
    }
    // A name that starts with its own place number already ("01 Intro", "1. Intro") is not
    // numbered twice.
    size_t lead = 0;
    while (lead < stem.size() && stem[lead] >= '0' && stem[lead] <= '9') {
        lead++;
    }
    const bool numbered =
        lead > 0 && lead < stem.size() && lead <= 9 && std::stoi(stem.substr(0, lead)) == number;
    const std::string prefix = numbered ? std::string() : digits + " - ";
    const std::string extension = ".wav";
    const size_t room =
        maxBytes > prefix.size() + extension.size() + 1 ? maxBytes - prefix.size() - extension.size() : 1;
    if (stem.size() > room) {
        size_t cut = room;
        // Never split a UTF-8 sequence: back up over continuation bytes.
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) {
            cut--;
        }
        stem.erase(cut == 0 ? room : cut);
    }
    return prefix + stem + extension;
}

status_t TWavSink::Open(const PlayerInfoStruct& info, int number, int numberWidth, const std::string& name,
                        std::string& error) {
    if (fFile != nullptr) {
        std::string ignored;
        Close(false, ignored);
    }
    long nameMax = pathconf(fFolder.empty() ? "." : fFolder.c_str(), _PC_NAME_MAX);
    fPath = fFolder + FileNameFor(number, numberWidth, name, nameMax > 0 ? size_t(nameMax) : 255);
    // A fresh file of its own (mkstemp never follows or reuses a name), renamed over fPath when the
    // track is complete, so that whatever fPath holds now stays until then.
    fTemporaryPath = fFolder + ".kestrune-play-XXXXXX";
    int fd = mkostemp(fTemporaryPath.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot create a file in " + fFolder + ": " + std::strerror(errno);
        return status_from_errno(errno);
    }
    // The mode a newly created file would get (mkstemp makes it 0600).
    fchmod(fd, 0666 & ~process_umask());
    SF_INFO sf{};
    sf.samplerate = info.sampleRate;
    sf.channels = info.channels;
    // The source's depth unless --bits chose one.
    const std::string bits = fBits.empty() ? std::to_string(info.bitsPerSample) : fBits;
    fFileBits = bits == "32f" ? 0 : std::stoi(bits);
    sf.format = SF_FORMAT_WAV | (bits == "32f"  ? SF_FORMAT_FLOAT
                                 : bits == "32" ? SF_FORMAT_PCM_32
                                 : bits == "24" ? SF_FORMAT_PCM_24
                                                : SF_FORMAT_PCM_16);
    fFile = sf_open_fd(fd, SFM_WRITE, &sf, SF_TRUE);
    if (fFile == nullptr) {
        error = "cannot write " + fPath + ": " + sf_strerror(nullptr);
        close(fd);
        unlink(fTemporaryPath.c_str());
        return B_ERROR;
    }
    fChannels = info.channels;
    fSourceBits = info.bitsPerSample;
    return B_OK;
}

status_t TWavSink::Write(const char* data, int size, std::string& error) {
    if (fFile == nullptr) {
        error = "no file open";
        return B_ERROR;
    }
    const size_t count = size_t(size) / size_t(sample_bytes(fSourceBits));
    const sf_count_t frames = sf_count_t(count) / fChannels;
    fWide.resize(count);
    samples_to_int32(data, fSourceBits, count, fWide.data());
    sf_count_t written;
    if (fFileBits == 16) {
        // 16 bits from 16 bits are the same samples; from more, dithered rather than cut.
        fNarrow.resize(count);
        if (fSourceBits == 16) {
            for (size_t i = 0; i < count; i++) {
                fNarrow[i] = int16_t(fWide[i] >> 16);
            }
        } else {
            fDither.ToInt16(fWide.data(), count, fNarrow.data());
        }
        written = sf_writef_short(fFile, fNarrow.data(), frames);
    } else if (fFileBits == 0) {
        // libsndfile would store integers in a floating-point file unscaled: full scale is 1.0.
        fFloat.resize(count);
        for (size_t i = 0; i < count; i++) {
            fFloat[i] = float(double(fWide[i]) / 2147483648.0);
        }
        written = sf_writef_float(fFile, fFloat.data(), frames);
    } else {
        // libsndfile keeps the top bits of each value for 24 and 32 bits.
        written = sf_writef_int(fFile, fWide.data(), frames);
    }
    if (written != frames) {
        error = "cannot write " + fPath + ": " + sf_strerror(fFile);
        return B_ERROR;
    }
    return B_OK;
}

status_t TWavSink::Close(bool complete, std::string& error) {
    if (fFile == nullptr) {
        return B_OK;
    }
    int result = sf_close(fFile);
    fFile = nullptr;
    if (!complete) {
        unlink(fTemporaryPath.c_str());
        return B_OK;
    }
    if (result != 0) {
        error = "cannot finish " + fPath + ": " + sf_error_number(result);
        unlink(fTemporaryPath.c_str());
        return B_ERROR;
    }
    if (rename(fTemporaryPath.c_str(), fPath.c_str()) != 0) {
        error = "cannot write " + fPath + ": " + std::strerror(errno);
        unlink(fTemporaryPath.c_str());
        return status_from_errno(errno);
    }
    return B_OK;
}
