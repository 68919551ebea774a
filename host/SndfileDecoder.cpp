#include <host/SndfileDecoder.h>

#include <host/sndfile_decoder_names.h>
#include <interface/Alert.h>

#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// libsndfile also opens headerless or odd files through its RAW and text-like readers only when
// asked to; sf_open with a zeroed SF_INFO reads headers only, so a zip or a text file is refused.
// Only regular files are opened: opening a FIFO for reading waits for a writer, and a device may
// wait for ever too. The name is looked at first, and what was opened (without waiting, in case it
// was swapped in between) is checked again before a byte is read.
} // namespace

// libsndfile reads a header a few bytes at a time and asks where it is between the reads, one system
// call each through a descriptor: dozens per file. Through this window a header costs one pread and
// a seek none; audio is read ahead a window at a time.
struct TSndfileDecoder::TSource {
    explicit TSource(int descriptor, off_t fileSize) : fd(descriptor), size(fileSize) {}
    ~TSource() { close(fd); }
    TSource(const TSource&) = delete;
    TSource& operator=(const TSource&) = delete;

    static constexpr size_t kWindow = 64 * 1024;
    const int fd;
    const off_t size;
    off_t position = 0;
    std::vector<char> window = std::vector<char>(kWindow);
    off_t windowStart = 0;
    size_t windowLength = 0;
};

namespace {

using TSource = TSndfileDecoder::TSource;

sf_count_t source_length(void* data) {
    return static_cast<TSource*>(data)->size;
}

sf_count_t source_seek(sf_count_t offset, int whence, void* data) {
    TSource* source = static_cast<TSource*>(data);
    sf_count_t target = offset;
    if (whence == SEEK_CUR) {
        target += source->position;
    } else if (whence == SEEK_END) {
        target += source->size;
    } else if (whence != SEEK_SET) {
        return -1;
    }
    if (target < 0) {
        return -1;
    }
    source->position = off_t(target);
    return target;
}

sf_count_t source_read(void* out, sf_count_t count, void* data) {
    TSource* source = static_cast<TSource*>(data);
    char* to = static_cast<char*>(out);
    sf_count_t done = 0;
    while (done < count) {
        const off_t inWindow = source->position - source->windowStart;
        if (inWindow >= 0 && size_t(inWindow) < source->windowLength) {
            const size_t take = std::min(size_t(count - done), source->windowLength - size_t(inWindow));
            std::memcpy(to + done, source->window.data() + inWindow, take);
            done += sf_count_t(take);
            source->position += off_t(take);
            continue;
        }
        if (source->position >= source->size) {
            // The end, as fstat told it when the file was opened: no call to find that out.
            break;
        }
        const ssize_t got = pread(source->fd, source->window.data(), source->window.size(), source->position);
        if (got <= 0) {
            break;
        }
        source->windowStart = source->position;
        source->windowLength = size_t(got);
    }
    return done;
}

sf_count_t source_write(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t source_tell(void* data) {
    return static_cast<TSource*>(data)->position;
}

SF_VIRTUAL_IO source_io = {source_length, source_seek, source_read, source_write, source_tell};

// Reads count bytes at offset through the window, leaving the position libsndfile reads at alone.
ssize_t read_at(TSource& source, void* out, size_t count, off_t offset) {
    const off_t position = source.position;
    source.position = offset;
    const sf_count_t got = source_read(out, sf_count_t(count), &source);
    source.position = position;
    return ssize_t(got);
}

// Whether a WAV file holds a chunk TagLib reads tags from (LIST for RIFF INFO, "id3 "/"ID3 " for
// ID3v2). Most WAVs have none, and TagLib would open and walk the file again to find that out. The
// chunk headers are read through the window libsndfile has just read the header through, leaving
// its position alone; a walk that cannot finish (a damaged or very long chunk list) says yes, so
// that TagLib looks as it always did.
bool wav_may_have_tags(TSource& source) {
    unsigned char riff[12];
    if (read_at(source, riff, sizeof(riff), 0) != ssize_t(sizeof(riff)) ||
        std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return true;
    }
    off_t offset = sizeof(riff);
    for (int chunks = 0; offset + 8 <= source.size; chunks++) {
        unsigned char chunk[8];
        if (chunks == 64 || read_at(source, chunk, sizeof(chunk), offset) != ssize_t(sizeof(chunk))) {
            return true;
        }
        if (std::memcmp(chunk, "LIST", 4) == 0 || std::memcmp(chunk, "id3 ", 4) == 0 ||
            std::memcmp(chunk, "ID3 ", 4) == 0) {
            return true;
        }
        const uint32 size =
            uint32(chunk[4]) | uint32(chunk[5]) << 8 | uint32(chunk[6]) << 16 | uint32(chunk[7]) << 24;
        offset += 8 + off_t(size) + off_t(size & 1);
    }
    return false;
}

using TOpenedFile = TSndfileDecoder::TOpenedFile;

bool same_file(const struct stat& info, const TOpenedFile& opened) {
    return info.st_dev == opened.device && info.st_ino == opened.inode && info.st_size == opened.size &&
           info.st_mtim.tv_sec == opened.modified.tv_sec && info.st_mtim.tv_nsec == opened.modified.tv_nsec;
}

TOpenedFile open_for_reading(const char* path) {
    TOpenedFile result;
    SF_INFO* info = &result.info;
    if (path == nullptr || *path == '\0') {
        return result;
    }
    struct stat named;
    if (stat(path, &named) != 0 || !S_ISREG(named.st_mode)) {
        return result;
    }
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return result;
    }
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(fd);
        return result;
    }
    std::memset(info, 0, sizeof(*info));
    auto source = std::make_shared<TSource>(fd, opened.st_size);
    SNDFILE* file = sf_open_virtual(&source_io, SFM_READ, info, source.get());
    if (file != nullptr && (info->channels <= 0 || info->samplerate <= 0)) {
        sf_close(file);
        return result;
    }
    if (file == nullptr) {
        return result;
    }
    result.file = file;
    result.source = std::move(source);
    result.mayHaveTags =
        (info->format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV || wav_may_have_tags(*result.source);
    result.device = opened.st_dev;
    result.inode = opened.st_ino;
    result.size = opened.st_size;
    result.modified = opened.st_mtim;
    result.path = path;
    return result;
}

// What the tags of a file say, as far as the player uses it.
struct TTags {
    std::string artist;
    std::string title;
    /// ReplayGain in dB and peak (linear), NaN when absent.
    double trackGain = NAN;
    double trackPeak = NAN;
    double albumGain = NAN;
    double albumPeak = NAN;
};

double number_of(const TagLib::PropertyMap& properties, const char* key) {
    auto found = properties.find(key);
    if (found == properties.end() || found->second.isEmpty()) {
        return NAN;
    }
    // "-6.50 dB": the number before the unit.
    const std::string text = found->second.front().to8Bit(true);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? NAN : value;
}

TTags read_tags(const char* path) {
    TTags tags;
    // Read-only: tags are only read here, and a read-write open fails on a read-only file anyway.
    TagLib::FileStream stream(path, true);
    if (!stream.isOpen()) {
        return tags;
    }
    TagLib::FileRef file(&stream, false);
    if (file.isNull()) {
        return tags;
    }
    if (TagLib::Tag* tag = file.tag()) {
        tags.artist = tag->artist().to8Bit(true);
        tags.title = tag->title().to8Bit(true);
    }
    const TagLib::PropertyMap properties = file.file()->properties();
    tags.trackGain = number_of(properties, "REPLAYGAIN_TRACK_GAIN");
    tags.trackPeak = number_of(properties, "REPLAYGAIN_TRACK_PEAK");
    tags.albumGain = number_of(properties, "REPLAYGAIN_ALBUM_GAIN");
    tags.albumPeak = number_of(properties, "REPLAYGAIN_ALBUM_PEAK");
    return tags;
}

// Beyond this many dB either way a ReplayGain tag is damage, not a level: analysers give a few dB to
// a few tens, and 60 dB is a thousandfold in amplitude.
constexpr double kMostReplayGain = 60.0;

// The factor ReplayGain asks for in the mode KESTRUNE_REPLAYGAIN names, limited by the peak so that
// the loudest sample stays within full scale. A gain that is not a finite number within
// kMostReplayGain is ignored, with a note on stderr, rather than playing a track as a square wave.
double replay_gain_factor(const TTags& tags, const char* path) {
    const char* mode = std::getenv("KESTRUNE_REPLAYGAIN");
    const std::string chosen = mode != nullptr && *mode != '\0' ? mode : "track";
    if (chosen == "off") {
        return 1.0;
    }
    double gain = tags.trackGain;
    double peak = tags.trackPeak;
    if (chosen == "album" && !std::isnan(tags.albumGain)) {
        gain = tags.albumGain;
        peak = tags.albumPeak;
    }
    if (std::isnan(gain)) {
        return 1.0;
    }
    if (!std::isfinite(gain) || std::fabs(gain) > kMostReplayGain) {
        std::fprintf(stderr, "SndfileDecoder: %s: ReplayGain tag of %g dB ignored (beyond %g dB)\n", path,
                     gain, kMostReplayGain);
        return 1.0;
    }
    double factor = std::pow(10.0, gain / 20.0);
    // A peak that is no finite number says nothing about the loudest sample.
    if (std::isfinite(peak) && peak > 0 && factor * peak > 1.0) {
        factor = 1.0 / peak;
    }
    return factor;
}

// A scaled sample rounded and held within [low, high]. NaN, which a damaged floating-point file may
// hold, passes std::clamp and converts to no defined integer: it is silence.
double held_sample(double value, double low, double high) {
    return std::isnan(value) ? 0.0 : std::clamp(std::nearbyint(value), low, high);
}

// The depth of the source's own samples: 24 for 24-bit PCM, 32 for 32-bit PCM and floating point,
// 16 for everything else (16 bits or fewer, and the lossy formats, which libsndfile decodes to 16).
int32 source_bits(const SF_INFO& sf) {
    switch (sf.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        return 32;
    default:
        return 16;
    }
}

// The widest of the source's depth and what the host said it takes (0 for a host that never says,
// which takes 16).
int32 output_bits(const SF_INFO& sf, int32 accepted) {
    const int32 source = source_bits(sf);
    for (int32 bits : {32, 24}) {
        if (bits <= source && bits <= accepted) {
            return bits;
        }
    }
    return 16;
}

void fill_player_info(const char* path, SNDFILE* file, const SF_INFO& sf, PlayerInfoStruct* info,
                      const TTags& tags, int32 bits) {
    if (info == nullptr) {
        return;
    }
    std::memset(info, 0, sizeof(*info));
    info->version = kInputPluginVersion;
    info->sampleRate = sf.samplerate;
    info->channels = sf.channels;
    info->bitsPerSample = bits;
    // Some containers (Ogg streams cut short, MP3 without a header frame) report no length.
    info->frameCount = (sf.frames > 0 && sf.frames < SF_COUNT_MAX) ? sf.frames : -1;
    std::string title = tags.title;
    if (title.empty()) {
        const char* own = sf_get_string(file, SF_STR_TITLE);
        title = own != nullptr ? own : "";
    }
    if (!title.empty() && !tags.artist.empty()) {
        title = tags.artist + " \u2013 " + title;
    }
    if (title.empty()) {
        const char* slash = std::strrchr(path, '/');
        title = slash != nullptr ? slash + 1 : path;
    }
    std::snprintf(info->title, sizeof(info->title), "%s", title.c_str());
}

} // namespace

TSndfileDecoder::TSndfileDecoder() {
    pluginName = strdup(kSndfileDecoderName);
    pluginInfo = strdup(kSndfileDecoderInfo);
}

TSndfileDecoder::~TSndfileDecoder() {
    CleanupPlaying();
    CloseProbe();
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

TSndfileDecoder::TOpenedFile TSndfileDecoder::Open(const char* path) {
    TOpenedFile probe;
    {
        std::lock_guard<std::mutex> lock(fProbeLock);
        std::swap(probe, fProbe);
    }
    if (probe.file != nullptr && path != nullptr && probe.path == path) {
        // The name looked at again: still the regular file that was opened, unchanged.
        struct stat named;
        if (stat(path, &named) == 0 && S_ISREG(named.st_mode) && same_file(named, probe)) {
            return probe;
        }
    }
    if (probe.file != nullptr) {
        sf_close(probe.file);
    }
    return open_for_reading(path);
}

void TSndfileDecoder::KeepProbe(TOpenedFile opened) {
    std::lock_guard<std::mutex> lock(fProbeLock);
    std::swap(opened, fProbe);
    if (opened.file != nullptr) {
        sf_close(opened.file);
    }
}

void TSndfileDecoder::CloseProbe() {
    KeepProbe(TOpenedFile{});
}

bool TSndfileDecoder::IsOur(const char* path) {
    TOpenedFile opened = Open(path);
    if (opened.file == nullptr) {
        return false;
    }
    KeepProbe(std::move(opened));
    return true;
}

bool TSndfileDecoder::GetSongInfo(const char* path, PlayerInfoStruct* info) {
    TOpenedFile opened = Open(path);
    if (opened.file == nullptr) {
        return false;
    }
    // Only the header is read, so the file is still at its start for an InitPlaying after this.
    fill_player_info(path, opened.file, opened.info, info, opened.mayHaveTags ? read_tags(path) : TTags{},
                     source_bits(opened.info));
    KeepProbe(std::move(opened));
    return true;
}

void TSndfileDecoder::AbortPlaying() {
    // Only a flag: the host may call this from another thread (or a signal's watcher) while
    // GetAudio runs, so the file is closed by CleanupPlaying on the playing thread.
    fAborted.store(true);
}

bool TSndfileDecoder::InitPlaying(const char* path, PlayerInfoStruct* info) {
    CleanupPlaying();
    fAborted.store(false);
    TOpenedFile opened = Open(path);
    if (opened.file == nullptr) {
        return false;
    }
    fFile = opened.file;
    fSource = opened.source;
    fInfo = opened.info;
    // Lossy and floating-point sources are clipped instead of wrapping around when they exceed
    // full scale, which libsndfile otherwise allows on conversion to short.
    sf_command(fFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // libsndfile reads floating-point data as integers unscaled (-1..1 as the integers -1, 0, 1:
    // silence), or scaled to the file's own peak; such sources are read as floating point here.
    const int subformat = fInfo.format & SF_FORMAT_SUBMASK;
    fFloatSource = subformat == SF_FORMAT_FLOAT || subformat == SF_FORMAT_DOUBLE;
    const TTags tags = opened.mayHaveTags ? read_tags(path) : TTags{};
    fReplayGain = replay_gain_factor(tags, path);
    fBits = output_bits(fInfo, info != nullptr ? info->bitsPerSample : 0);
    fill_player_info(path, fFile, fInfo, info, tags, fBits);
    return true;
}

int TSndfileDecoder::GetAudio(char** buffer, int size) {
    if (fFile == nullptr || buffer == nullptr || *buffer == nullptr || size < 0) {
        return -1;
    }
    if (fAborted.load()) {
        // Stopped: the track ends here, as at its end.
        return 0;
    }
    const int frameBytes = fInfo.channels * (fBits / 8);
    const sf_count_t frames = size / frameBytes;
    if (frames == 0) {
        return size == 0 ? 0 : -1;
    }
    const sf_count_t read = fBits == 16 ? ReadShorts(*buffer, frames) : ReadWide(*buffer, frames);
    if (read < 0 || (read == 0 && sf_error(fFile) != SF_ERR_NO_ERROR)) {
        return -1;
    }
    return int(read) * frameBytes;
}

sf_count_t TSndfileDecoder::ReadShorts(char* buffer, sf_count_t frames) {
    short* samples = reinterpret_cast<short*>(buffer);
    const double gain = Gain();
    sf_count_t read;
    if (gain == 1.0 && !fFloatSource) {
        // As decoded: the source's own 16-bit samples, bit for bit.
        read = sf_readf_short(fFile, samples, frames);
    } else {
        // Scaled in floating point, rounded and held within full scale.
        std::vector<float> decoded(size_t(frames) * size_t(fInfo.channels));
        read = sf_readf_float(fFile, decoded.data(), frames);
        for (sf_count_t i = 0; i < read * fInfo.channels; i++) {
            samples[i] = short(held_sample(double(decoded[size_t(i)]) * gain * 32768.0, -32768.0, 32767.0));
        }
    }
    if constexpr (std::endian::native == std::endian::big) {
        for (sf_count_t i = 0; i < read * fInfo.channels; i++) {
            samples[i] = short(__builtin_bswap16(uint16(samples[i])));
        }
    }
    return read;
}

sf_count_t TSndfileDecoder::ReadWide(char* buffer, sf_count_t frames) {
    // libsndfile hands out every depth left-justified in 32 bits; the top fBits of each are the sample.
    std::vector<int> decoded(size_t(frames) * size_t(fInfo.channels));
    sf_count_t read;
    if (fFloatSource) {
        std::vector<double> values(decoded.size());
        read = sf_readf_double(fFile, values.data(), frames);
        for (sf_count_t i = 0; i < read * fInfo.channels; i++) {
            decoded[size_t(i)] =
                int(held_sample(values[size_t(i)] * 2147483648.0, -2147483648.0, 2147483647.0));
        }
    } else {
        read = sf_readf_int(fFile, decoded.data(), frames);
    }
    const double gain = Gain();
    const int width = fBits / 8;
    unsigned char* out = reinterpret_cast<unsigned char*>(buffer);
    for (sf_count_t i = 0; i < read * fInfo.channels; i++, out += width) {
        uint32 value = uint32(decoded[size_t(i)]);
        if (gain != 1.0) {
            value =
                uint32(int32(held_sample(double(decoded[size_t(i)]) * gain, -2147483648.0, 2147483647.0)));
        }
        for (int b = 0; b < width; b++) {
            out[b] = static_cast<unsigned char>(value >> (8 * (4 - width + b)));
        }
    }
    return read;
}

void TSndfileDecoder::JumpTo(int32 position) {
    if (fFile != nullptr && fInfo.seekable) {
        sf_seek(fFile, position < 0 ? 0 : position, SEEK_SET);
    }
}

void TSndfileDecoder::NewVolume(int32 volume) {
    fVolume = double(std::clamp<int32>(volume, 0, 100)) / 100.0;
}

void TSndfileDecoder::CleanupPlaying() {
    if (fFile != nullptr) {
        sf_close(fFile);
        fFile = nullptr;
        fSource.reset();
    }
}

extern "C" __attribute__((visibility("default"))) InputPlugin* kestrune_new_sndfile_decoder() {
    return new TSndfileDecoder();
}
