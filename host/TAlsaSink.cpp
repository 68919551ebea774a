#include <host/TAlsaSink.h>

#include <alsa/asoundlib.h>

#include <cerrno>

namespace {

// ALSA reports configuration trouble (no sound card in a container, say) on stderr by itself; the
// host says it in its own words instead.
void quiet_alsa_errors(const char*, int, const char*, int, const char*, ...) {}

void install_quiet_handler() {
    static bool installed = false;
    if (!installed) {
        snd_lib_error_set_handler(quiet_alsa_errors);
        installed = true;
    }
}

} // namespace

TAlsaSink::TAlsaSink(const std::string& device) : fName(device) {}

TAlsaSink::~TAlsaSink() {
    CloseDevice(false);
}

void TAlsaSink::CloseDevice(bool drain) {
    if (fDevice == nullptr) {
        return;
    }
    if (drain) {
        snd_pcm_drain(fDevice);
    } else {
        snd_pcm_drop(fDevice);
    }
    snd_pcm_close(fDevice);
    fDevice = nullptr;
}

bool TAlsaSink::DeviceAvailable(const std::string& name) {
    install_quiet_handler();
    snd_pcm_t* device = nullptr;
    if (snd_pcm_open(&device, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        return false;
    }
    snd_pcm_close(device);
    return true;
}

status_t TAlsaSink::Open(const PlayerInfoStruct& info, int, int, const std::string&, std::string& error) {
    install_quiet_handler();
    if (fDevice != nullptr && fRate == info.sampleRate && fChannels == info.channels &&
        fSourceBits == info.bitsPerSample) {
        // Still playing the end of the previous track: this one follows it without a gap.
        return B_OK;
    }
    // The previous track's tail plays out before the device is set up for another format.
    CloseDevice(true);
    int result = snd_pcm_open(&fDevice, fName.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (result < 0) {
        fDevice = nullptr;
        error = "cannot open the audio device " + fName + ": " + snd_strerror(result);
        return B_ERROR;
    }
    // The source's own format where the device takes it; 16 bits (dithered) where it does not.
    fSourceBits = info.bitsPerSample;
    fDeviceBits = info.bitsPerSample;
    for (;;) {
        const snd_pcm_format_t format = fDeviceBits == 32   ? SND_PCM_FORMAT_S32_LE
                                        : fDeviceBits == 24 ? SND_PCM_FORMAT_S24_3LE
                                                            : SND_PCM_FORMAT_S16_LE;
        // Half a second of device buffer: enough to ride out a slow decode, short enough for Ctrl-C.
        result = snd_pcm_set_params(fDevice, format, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(info.channels),
                                    unsigned(info.sampleRate), 1, 500000);
        if (result >= 0 || fDeviceBits == 16) {
            break;
        }
        fDeviceBits = 16;
    }
    if (result < 0) {
        error = std::string("the audio device refuses the track's format: ") + snd_strerror(result);
        snd_pcm_close(fDevice);
        fDevice = nullptr;
        return B_ERROR;
    }
    fFrameBytes = info.channels * (fDeviceBits / 8);
    fRate = info.sampleRate;
    fChannels = info.channels;
    return B_OK;
}

status_t TAlsaSink::Write(const char* data, int size, std::string& error) {
    if (fDevice == nullptr) {
        error = "no audio device open";
        return B_ERROR;
    }
    if (fDeviceBits != fSourceBits) {
        const size_t count = size_t(size) / size_t(fSourceBits / 8);
        fWide.resize(count);
        fNarrow.resize(count);
        samples_to_int32(data, fSourceBits, count, fWide.data());
        fDither.ToInt16(fWide.data(), count, fNarrow.data());
        data = reinterpret_cast<const char*>(fNarrow.data());
        size = int(count * 2);
    }
    snd_pcm_uframes_t left = snd_pcm_uframes_t(size / fFrameBytes);
    int failures = 0;
    while (left > 0) {
        snd_pcm_sframes_t written = snd_pcm_writei(fDevice, data, left);
        if (written == -EINTR) {
            // A signal arrived; the host looks at its Ctrl-C flag before the next buffer.
            continue;
        }
        if (written < 0) {
            // An underrun or a suspend is recovered from; a device that keeps failing is given up.
            if (++failures > 3 || snd_pcm_recover(fDevice, int(written), 1) < 0) {
                error = std::string("audio device failure: ") + snd_strerror(int(written));
                return B_ERROR;
            }
            continue;
        }
        failures = 0;
        data += written * fFrameBytes;
        left -= snd_pcm_uframes_t(written);
    }
    return B_OK;
}

status_t TAlsaSink::Close(bool complete, std::string&) {
    if (!complete) {
        CloseDevice(false);
    }
    return B_OK;
}

void TAlsaSink::Pause(bool pause) {
    if (fDevice == nullptr) {
        return;
    }
    if (snd_pcm_pause(fDevice, pause ? 1 : 0) < 0) {
        // No hardware pause: drop now, and start again from an empty buffer on resuming.
        if (pause) {
            snd_pcm_drop(fDevice);
        } else {
            snd_pcm_prepare(fDevice);
        }
    }
}

status_t TAlsaSink::End(std::string&) {
    CloseDevice(true);
    return B_OK;
}
