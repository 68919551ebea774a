/*
 * Generates sine tones as audio files and packs files and folder entries into new archives. Both
 * writers report failure by returning false with error set, and both close their library handle on
 * every path once it is open. Neither removes a partly written file, so after a failure something
 * may remain at the path.
 */
#include <tools/album_writer.h>

#include <archive.h>
#include <archive_entry.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

const char* tone_extension(TToneFormat format) {
    switch (format) {
    case TToneFormat::kFlac:
        return "flac";
    case TToneFormat::kOgg:
        return "ogg";
    case TToneFormat::kWav:
        // WAV leaves the switch and shares the final return, so a value outside the enum also gets
        // an extension.
        break;
    }
    return "wav";
}

bool write_tone(const std::string& path, const TToneSpec& tone, std::string& error) {
    SF_INFO info{};
    info.samplerate = tone.sampleRate;
    info.channels = tone.channels;
    switch (tone.format) {
    case TToneFormat::kWav:
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        break;
    case TToneFormat::kFlac:
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        break;
    case TToneFormat::kOgg:
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        break;
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        // No handle exists after a failed open, so the library's global error is read by passing
        // null.
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    // The product is cut to whole frames; the default 1 second at 44100 Hz in 2 channels gives
    // 44100 frames and 88200 interleaved samples.
    const sf_count_t frames = sf_count_t(tone.seconds * tone.sampleRate);
    std::vector<short> samples(size_t(frames) * tone.channels);
    const double kPi = 3.14159265358979323846;
    for (sf_count_t i = 0; i < frames; i++) {
        // A short fade at both ends, so the tones start and stop without a click.
        double fade = std::min(1.0, std::min(double(i), double(frames - i)) / (0.01 * tone.sampleRate));
        // The fade spans 0.01 seconds, 441 frames at 44100 Hz: frame 0 is silent and full level is
        // reached at frame 441.
        double value = 0.5 * fade * std::sin(2 * kPi * tone.frequency * double(i) / tone.sampleRate);
        for (int c = 0; c < tone.channels; c++) {
            // Each channel a little apart in pitch, so a swapped channel shows in a comparison.
            double detune =
                std::sin(2 * kPi * (tone.frequency * (1 + 0.5 * c)) * double(i) / tone.sampleRate);
            // With the default 440 Hz, channel 0 carries 440 Hz and channel 1 carries 660 Hz. The
            // 0.5 factor keeps peaks near 16383, half of the 16-bit range.
            samples[size_t(i) * tone.channels + c] = short(32767 * (c == 0 ? value : 0.5 * fade * detune));
        }
    }
    bool ok = sf_writef_short(file, samples.data(), frames) == frames;
    if (!ok) {
        error = "cannot write " + path + ": " + sf_strerror(file);
    }
    // Closing comes first in the condition so that it happens even after a failed write, while the
    // ok test keeps the earlier error text.
    if (sf_close(file) != 0 && ok) {
        error = "cannot finish " + path;
        ok = false;
    }
    return ok;
}

bool write_archive(const std::string& path, TArchiveFormat format, const std::vector<TArchiveItem>& items,
                   std::string& error) {
    struct archive* out = archive_write_new();
    int result = ARCHIVE_OK;
    switch (format) {
    case TArchiveFormat::kZip:
        result = archive_write_set_format_zip(out);
        break;
    case TArchiveFormat::kSevenZip:
        result = archive_write_set_format_7zip(out);
        break;
    case TArchiveFormat::kTarGz:
        result = archive_write_set_format_pax_restricted(out);
        if (result == ARCHIVE_OK) {
            result = archive_write_add_filter_gzip(out);
        }
        break;
    }
    // The error text belongs to the archive handle, so it must be copied into error before the
    // handle is freed.
    if (result != ARCHIVE_OK || archive_write_open_filename(out, path.c_str()) != ARCHIVE_OK) {
        error = "cannot create " + path + ": " + archive_error_string(out);
        archive_write_free(out);
        return false;
    }
    bool ok = true;
    for (const TArchiveItem& item : items) {
        std::vector<char> data;
        // An empty sourcePath leaves data empty and makes a folder entry; a source file is read
        // whole, because its size goes into the header before its bytes.
        if (!item.sourcePath.empty()) {
            std::ifstream in(item.sourcePath, std::ios::binary);
            if (!in) {
                error = "cannot read " + item.sourcePath;
                ok = false;
                break;
            }
            data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        const bool folder = item.sourcePath.empty();
        archive_entry_set_filetype(entry, folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry, folder ? 0755 : 0644);
        archive_entry_set_size(entry, la_int64_t(data.size()));
        // A fixed time keeps the entries independent of the source files' own times.
        archive_entry_set_mtime(entry, 1700000000, 0);
        if (archive_write_header(out, entry) != ARCHIVE_OK ||
            (!data.empty() && archive_write_data(out, data.data(), data.size()) != la_ssize_t(data.size()))) {
            error = "cannot add " + item.name + " to " + path + ": " + archive_error_string(out);
            ok = false;
        }
        // The entry is freed before the loop can break, so a failed add does not leak it.
        archive_entry_free(entry);
        if (!ok) {
            break;
        }
    }
    // Closing writes what the format puts at its end, such as a zip's central directory, so it can
    // fail after every entry succeeded.
    if (archive_write_close(out) != ARCHIVE_OK && ok) {
        error = "cannot finish " + path + ": " + archive_error_string(out);
        ok = false;
    }
    archive_write_free(out);
    return ok;
}
