#include <host/SndfileDecoder.h>

#include <interface/Alert.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// libsndfile also opens headerless or odd files through its RAW and text-like readers only when
// asked to; sf_open with a zeroed SF_INFO reads headers only, so a zip or a text file is refused.
SNDFILE* open_for_reading(const char* path, SF_INFO* info) {
    if (path == nullptr || *path == '\0') {
        return nullptr;
    }
    std::memset(info, 0, sizeof(*info));
    SNDFILE* file = sf_open(path, SFM_READ, info);
    if (file != nullptr && (info->channels <= 0 || info->samplerate <= 0)) {
        sf_close(file);
        return nullptr;
    }
    return file;
}

void fill_player_info(const char* path, SNDFILE* file, const SF_INFO& sf, PlayerInfoStruct* info) {
    if (info == nullptr) {
        return;
    }
    std::memset(info, 0, sizeof(*info));
    info->version = kInputPluginVersion;
    info->sampleRate = sf.samplerate;
    info->channels = sf.channels;
    info->bitsPerSample = 16;
    // Some containers (Ogg streams cut short, MP3 without a header frame) report no length.
    info->frameCount = (sf.frames > 0 && sf.frames < SF_COUNT_MAX) ? sf.frames : -1;
    const char* title = sf_get_string(file, SF_STR_TITLE);
    if (title == nullptr || *title == '\0') {
        const char* slash = std::strrchr(path, '/');
        title = slash != nullptr ? slash + 1 : path;
    }
    std::snprintf(info->title, sizeof(info->title), "%s", title);
}

} // namespace

TSndfileDecoder::TSndfileDecoder() {
    pluginName = strdup("SndfileDecoder");
    pluginInfo = strdup("WAV, AIFF, FLAC, Ogg, Opus and MP3 through libsndfile");
}

TSndfileDecoder::~TSndfileDecoder() {
    CleanupPlaying();
    free(pluginName);
    free(pluginInfo);
}

bool TSndfileDecoder::About(bool modal) {
    (void)modal;
    std::string text =
        std::string(pluginName) + "\n" + pluginInfo + "\n\nDecoder library: " + sf_version_string();
    (new BAlert("About SndfileDecoder", text.c_str(), "OK"))->Go();
    return true;
}

bool TSndfileDecoder::IsOur(const char* path) {
    SF_INFO info;
    SNDFILE* file = open_for_reading(path, &info);
    if (file == nullptr) {
        return false;
    }
    sf_close(file);
    return true;
}

bool TSndfileDecoder::GetSongInfo(const char* path, PlayerInfoStruct* info) {
    SF_INFO sf;
    SNDFILE* file = open_for_reading(path, &sf);
    if (file == nullptr) {
        return false;
    }
    fill_player_info(path, file, sf, info);
    sf_close(file);
    return true;
}

void TSndfileDecoder::AbortPlaying() {
    CleanupPlaying();
}

bool TSndfileDecoder::InitPlaying(const char* path, PlayerInfoStruct* info) {
    CleanupPlaying();
    fFile = open_for_reading(path, &fInfo);
    if (fFile == nullptr) {
        return false;
    }
    // Lossy and floating-point sources are clipped instead of wrapping around when they exceed
    // full scale, which libsndfile otherwise allows on conversion to short.
    sf_command(fFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    fill_player_info(path, fFile, fInfo, info);
    return true;
}

int TSndfileDecoder::GetAudio(char** buffer, int size) {
    if (fFile == nullptr || buffer == nullptr || *buffer == nullptr || size < 0) {
        return -1;
    }
    const int frameBytes = fInfo.channels * int(sizeof(short));
    const sf_count_t frames = size / frameBytes;
    if (frames == 0) {
        return size == 0 ? 0 : -1;
    }
    short* samples = reinterpret_cast<short*>(*buffer);
    const sf_count_t read = sf_readf_short(fFile, samples, frames);
    if (read < 0 || (read == 0 && sf_error(fFile) != SF_ERR_NO_ERROR)) {
        return -1;
    }
    if constexpr (std::endian::native == std::endian::big) {
        for (sf_count_t i = 0; i < read * fInfo.channels; i++) {
            samples[i] = short(__builtin_bswap16(uint16(samples[i])));
        }
    }
    return int(read) * frameBytes;
}

void TSndfileDecoder::JumpTo(int32 position) {
    if (fFile != nullptr && fInfo.seekable) {
        sf_seek(fFile, position < 0 ? 0 : position, SEEK_SET);
    }
}

void TSndfileDecoder::CleanupPlaying() {
    if (fFile != nullptr) {
        sf_close(fFile);
        fFile = nullptr;
    }
}

extern "C" __attribute__((visibility("default"))) InputPlugin* NewPlugin(PluginConstructorStruct* info) {
    if (info != nullptr) {
        info->version = kInputPluginVersion;
    }
    return new TSndfileDecoder();
}
