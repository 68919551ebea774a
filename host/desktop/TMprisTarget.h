#pragma once
/// The contract between the desktop player and its media player service on the session bus (the
/// MPRIS 2 interfaces, through which media keys and the desktop's sound menu steer a player). The
/// service is a module of its own (libkestrune_mpris.so, on Qt's D-Bus module), loaded only when
/// the desktop is in use, so the player itself links no toolkit.
///
/// The player tells the service its state as snapshots; the service asks the player to act through
/// TMprisTarget. Both sides may be called on any thread.

#include <support/SupportDefs.h>

#include <string>

/// What the service shows of the player.
struct TMprisState {
    /// "Playing", "Paused" or "Stopped".
    std::string status = "Stopped";
    /// The playlist index of the current track; -1 for none.
    long track = -1;
    std::string title;
    std::string artist;
    std::string album;
    /// A file:// URL of the track's cover, empty for none.
    std::string artUrl;
    /// The track's length and the time played, in microseconds; a length of 0 when unknown.
    int64 lengthMicros = 0;
    int64 positionMicros = 0;
    /// 0.0 to 1.0.
    double volume = 1.0;
    bool canGoNext = false;
    bool canGoPrevious = false;
    bool canPlay = false;
    bool canPause = false;
    bool canSeek = false;

    bool operator==(const TMprisState&) const = default;
};

/// What the service asks of the player. Each call only asks (posts) and returns.
class TMprisTarget {
public:
    virtual ~TMprisTarget() = default;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void PlayPause() = 0;
    virtual void Stop() = 0;
    virtual void Next() = 0;
    virtual void Previous() = 0;
    /// Moves the position by offset (may be negative).
    virtual void Seek(int64 offsetMicros) = 0;
    /// Moves to position in `track`, when that track is still the current one.
    virtual void SetPosition(long track, int64 positionMicros) = 0;
    /// 0.0 to 1.0.
    virtual void SetVolume(double volume) = 0;
    /// Adds a file to the playlist.
    virtual void Open(const std::string& path) = 0;
    /// Closes the player, as its close box does.
    virtual void Quit() = 0;
};

/// The service, as the module hands it out. Deleting it leaves the bus.
class TMprisService {
public:
    virtual ~TMprisService() = default;
    /// The player's state now; the service signals to the bus what changed.
    virtual void Update(const TMprisState& state) = 0;
    /// The position jumped (a seek, not the clock running): the bus hears Seeked.
    virtual void Seeked(int64 positionMicros) = 0;
    /// The bus name the service owns, "org.mpris.MediaPlayer2.kestrune" (or with ".instance<pid>").
    virtual std::string BusName() const = 0;
};

/// The module's one exported function: joins the session bus, serving target, or returns null with
/// *error saying why (no session bus, or the name could not be had). Call with the desktop in use.
using open_mpris_service_func = TMprisService* (*)(TMprisTarget* target, std::string* error);
inline constexpr const char* kOpenMprisServiceSymbol = "open_mpris_service";
/// The module's file name; it sits beside the platform library.
inline constexpr const char* kMprisModuleName = "libkestrune_mpris.so";
