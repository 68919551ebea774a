#include <host/TWavSink.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

TWavSink::TWavSink(const std::string& folder) : fFolder(folder) {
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

std::string TWavSink::FileNameFor(int number, int numberWidth, const std::string& name) {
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
    return digits + " - " + stem + ".wav";
}

status_t TWavSink::Open(const PlayerInfoStruct& info, int number, int numberWidth, const std::string& name,
                        std::string& error) {
    if (fFile != nullptr) {
        std::string ignored;
        Close(false, ignored);
    }
    fPath = fFolder + FileNameFor(number, numberWidth, name);
    // Not through a link that someone left under that name: the file written is the one named.
    int fd = open(fPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "cannot create " + fPath + ": " + std::strerror(errno);
        return status_from_errno(errno);
    }
    SF_INFO sf{};
    sf.samplerate = info.sampleRate;
    sf.channels = info.channels;
    sf.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    fFile = sf_open_fd(fd, SFM_WRITE, &sf, SF_TRUE);
    if (fFile == nullptr) {
        error = "cannot write " + fPath + ": " + sf_strerror(nullptr);
        close(fd);
        unlink(fPath.c_str());
        return B_ERROR;
    }
    fChannels = info.channels;
    return B_OK;
}

status_t TWavSink::Write(const char* data, int size, std::string& error) {
    if (fFile == nullptr) {
        error = "no file open";
        return B_ERROR;
    }
    const sf_count_t frames = size / (fChannels * int(sizeof(short)));
    const short* samples = reinterpret_cast<const short*>(data);
    std::vector<short> swapped;
    if constexpr (std::endian::native == std::endian::big) {
        swapped.assign(samples, samples + frames * fChannels);
        for (short& s : swapped) {
            s = short(__builtin_bswap16(uint16(s)));
        }
        samples = swapped.data();
    }
    if (sf_writef_short(fFile, samples, frames) != frames) {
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
        unlink(fPath.c_str());
        return B_OK;
    }
    if (result != 0) {
        error = "cannot finish " + fPath + ": " + sf_error_number(result);
        unlink(fPath.c_str());
        return B_ERROR;
    }
    return B_OK;
}
