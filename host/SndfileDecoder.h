#pragma once
/// The reference host's decoder add-on: plays every file libsndfile can open (WAV, AIFF, FLAC,
/// Ogg Vorbis, Opus, MP3, ...) and hands out interleaved signed 16-bit little-endian PCM.

#include <plugin/api/InputPlugin.h>

#include <sndfile.h>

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
    /// True only when libsndfile can open path as audio.
    bool IsOur(const char* path) override;
    /// Fills info from the file's header without starting to play.
    bool GetSongInfo(const char* path, PlayerInfoStruct* info) override;
    void AbortPlaying() override;
    void Pause(bool) override {}
    void NewSpeed(int32) override {}
    void NewVolume(int32) override {}
    /// Opens path for GetAudio and fills info; any track still open is closed first.
    bool InitPlaying(const char* path, PlayerInfoStruct* info) override;
    /// Writes whole frames of 16-bit PCM into *buffer; 0 at the end, -1 on a decoding failure.
    int GetAudio(char** buffer, int size) override;
    /// Seeks to sample frame `position` of the open track.
    void JumpTo(int32 position) override;
    void CleanupPlaying() override;

private:
    SNDFILE* fFile = nullptr;
    SF_INFO fInfo{};
};
