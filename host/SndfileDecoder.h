#pragma once
/// The reference host's decoder add-on: plays every file libsndfile can open (WAV, AIFF, FLAC,
/// Ogg Vorbis, Opus, MP3, ...) and hands out interleaved signed little-endian PCM: the source's own
/// depth (24 bits packed, or 32 for 32-bit and floating-point sources) when the host put that depth
/// or more into bitsPerSample before InitPlaying, else 16 bits. Tags are
/// read with TagLib: the title shows as "Artist – Title", and ReplayGain applies as the environment
/// variable KESTRUNE_REPLAYGAIN says ("track", the default, "album" or "off"), never past full scale.

#include <plugin/api/InputPlugin.h>

#include <sndfile.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <sys/stat.h>

/// An InputPlugin on libsndfile. One track plays at a time.
class TSndfileDecoder : public InputPlugin {
public:
    TSndfileDecoder();
    ~TSndfileDecoder() override;

    void Init() override {}
    /// Shows which library decodes and which formats it knows.
    bool About(bool modal) override;
    bool Prefs(bool) override { return false; }
    bool Edit(const char*, bool) override { return false; }
    bool GetMimeType(BMimeType*, int) override { return false; }
    /// True only when libsndfile can open path as audio. Never blocks: FIFOs, sockets and devices
    /// (or links to them) are declined without being opened for reading. The file stays open for
    /// the InitPlaying or GetSongInfo that usually follows on the same path.
    bool IsOur(const char* path) override;
    /// Fills info from the file's header and tags (length, format, "Artist – Title") without
    /// starting to play.
    bool GetSongInfo(const char* path, PlayerInfoStruct* info) override;
    /// Ends the playing track at the next GetAudio (which returns 0). Only sets a flag, so it is
    /// safe from any thread while the track plays.
    void AbortPlaying() override;
    /// The host stops asking for audio while paused; nothing is held here but the state.
    void Pause(bool pause) override { fPaused = pause; }
    void NewSpeed(int32) override {}
    /// 0 (silent) to 100 (as decoded), applied to what GetAudio hands out from then on.
    void NewVolume(int32 volume) override;
    /// Opens path for GetAudio and fills info; any track still open is closed first.
    bool InitPlaying(const char* path, PlayerInfoStruct* info) override;
    /// Writes whole frames of PCM (as InitPlaying described) into *buffer; 0 at the end, -1 on a
    /// decoding failure.
    int GetAudio(char** buffer, int size) override;
    /// Seeks to sample frame `position` of the open track.
    void JumpTo(int32 position) override;
    void CleanupPlaying() override;

    /// The gain factor the current track plays with (ReplayGain and volume), 1 for none.
    double Gain() const { return fReplayGain * fVolume; }

    /// A file opened for reading, with what opening it found out and the identity of what was
    /// opened, so that a later open of the same name can tell whether it is still the same file.
    /// The descriptor libsndfile reads a file through, with a window of it read ahead.
    struct TSource;
    struct TOpenedFile {
        SNDFILE* file = nullptr;
        /// What file reads from; it outlives file, closed after it.
        std::shared_ptr<TSource> source;
        SF_INFO info{};
        /// False only for a WAV without the chunks tags are kept in, whose tags need no reading.
        bool mayHaveTags = true;
        std::string path;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        struct timespec modified {};
    };

private:
    /// The file IsOur or GetSongInfo last opened when path still names it, else path opened anew;
    /// file is null when it cannot be read as audio. The caller owns what it gets.
    TOpenedFile Open(const char* path);
    /// Keeps opened as the probe for the next Open, closing the one kept before.
    void KeepProbe(TOpenedFile opened);
    void CloseProbe();

    sf_count_t ReadShorts(char* buffer, sf_count_t frames);
    sf_count_t ReadWide(char* buffer, sf_count_t frames);

    SNDFILE* fFile = nullptr;
    std::shared_ptr<TSource> fSource;
    // IsOur may be asked from another thread than the one that plays.
    std::mutex fProbeLock;
    TOpenedFile fProbe;
    int32 fBits = 16;
    bool fFloatSource = false;
    SF_INFO fInfo{};
    double fReplayGain = 1.0;
    double fVolume = 1.0;
    bool fPaused = false;
    std::atomic<bool> fAborted{false};
};
