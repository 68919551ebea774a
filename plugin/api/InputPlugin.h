#pragma once
/// The contract between a host player and its input add-ons: the records, the interface class, the
/// message codes and the one exported entry point. Hosts and add-ons both include this header.
///
/// The platform's `long` and `int` are 32 bits wide; they are spelled int32 and int here so that the
/// contract keeps its widths on a 64-bit Linux.

#include <support/SupportDefs.h>

class BHandler;
class BMimeType;

/// Version of this contract; NewPlugin stores it into PluginConstructorStruct::version.
constexpr int32 kInputPluginVersion = 3;

/// Message codes an add-on posts to hostHandler; each carries the string field kFileNameField.
enum : uint32 {
    kMsgAddEntry = 902,     ///< one more path for the playlist
    kMsgArchiveFound = 903, ///< an archive was recognised; its entries follow as kMsgAddEntry
    /// Optional: extracting an entry, listing an archive or removing the work folder failed.
    /// kFileNameField holds the virtual entry path (the archive's path when its listing failed, the work
    /// folder when it could not be removed), kReasonField the reason as text and kCauseField its cause.
    /// Hosts that do not know it may ignore it and lose nothing; archive_failure.h reads it.
    kMsgEntryFailed = 904,
    /// Optional: an entry of the archive in kFileNameField is encrypted. The add-on sends it and waits
    /// for the reply (BMessenger::SendMessage with a reply), from the thread that extracts; int32
    /// kAttemptField counts the asks for this archive from 1, and from the second on kReasonField
    /// says why the last answer failed. The host answers kMsgPasswordReply, or lets the message go
    /// unanswered (a host that does not know it does): the add-on then goes on without a password.
    /// The host must answer on its looper's thread without waiting for the add-on.
    kMsgPasswordNeeded = 905,
    /// The reply to kMsgPasswordNeeded: kPasswordField holds the passwords to try, in order (one or
    /// more values; together one answer); without it the user gave none, and the add-on asks no more
    /// for that archive.
    kMsgPasswordReply = 906,
};

/// String field of every host message: the path the message is about.
inline constexpr const char kFileNameField[] = "FileName";
/// Optional string field of kMsgAddEntry: the entry's whole path inside its archive, folders included,
/// in UTF-8 (the virtual entry path keeps only the file name).
inline constexpr const char kEntryPathField[] = "EntryPath";
/// Optional string field of one kMsgAddEntry of an archive, the first whose name needed it (the
/// archive's first entry unless its listing began with names that read the same in any charset): the
/// charset its unmarked entry names were read in and how sure the translator is, as kArchiveNamesField
/// of archive_protocol.h gives it.
inline constexpr const char kNameCharsetField[] = "NameCharset";
/// Optional string field of kMsgArchiveFound: the name of the translator that lists the archive and
/// extracts its entries (another one serves an entry only when this one cannot decompress it).
inline constexpr const char kTranslatorField[] = "Translator";
/// String field of kMsgEntryFailed: a short UTF-8 reason, one of the kReason texts of
/// archive_protocol.h, optionally followed by ": " and details.
inline constexpr const char kReasonField[] = "Reason";
/// Int32 field of kMsgPasswordNeeded: which ask for this archive it is, from 1.
inline constexpr const char kAttemptField[] = "Attempt";
/// String field of kMsgPasswordReply: the password, UTF-8.
inline constexpr const char kPasswordField[] = "Password";
/// Int32 field of kMsgEntryFailed beside kReasonField: the cause, a TArchiveCause of
/// archive_protocol.h (absent from add-ons older than the field).
inline constexpr const char kCauseField[] = "Cause";

/// The host's construction record. An add-on writes its contract version into the first field.
struct PluginConstructorStruct {
    int32 version;
    /// The host's own contract version, for add-ons that care.
    int32 hostVersion;
};

/// What an add-on reports about a track it plays.
struct PlayerInfoStruct {
    int32 version;
    /// Sample frames per second.
    int32 sampleRate;
    /// Interleaved channels per frame.
    int32 channels;
    /// Bits per sample of the PCM that GetAudio hands out (signed, little-endian): 16, 24 (three bytes,
    /// packed) or 32. Before InitPlaying the host puts here the widest depth it takes (0 means 16, as
    /// hosts that never set it expect); an add-on may hand out its source's depth up to that.
    int32 bitsPerSample;
    /// Frames in the whole track, or -1 when unknown.
    int64 frameCount;
    /// The track's title, NUL-terminated, or empty.
    char title[256];
};

/// The interface of an input add-on. The order of the virtual operations is part of the contract.
class InputPlugin {
public:
    virtual ~InputPlugin() {}

    virtual void Init() = 0;
    virtual void Cleanup() {}
    virtual void* GetUserData() { return nullptr; }
    virtual void SetUserData(void*) {}
    /// With queryOnly true, only answers whether the add-on has an About box; otherwise shows it
    /// (modally: the call returns once the user closed it).
    virtual bool About(bool queryOnly) = 0;
    virtual bool Prefs(bool modal) = 0;
    virtual bool Edit(const char* path, bool modal) = 0;
    virtual bool GetMimeType(BMimeType* mimeType, int index) = 0;
    /// Asks whether the add-on plays the file at path.
    virtual bool IsOur(const char* path) = 0;
    virtual bool GetSongInfo(const char* path, PlayerInfoStruct* info) = 0;
    virtual void AbortPlaying() = 0;
    virtual void Pause(bool pause) = 0;
    virtual void NewSpeed(int32 speed) = 0;
    virtual void NewVolume(int32 volume) = 0;
    virtual void NewPanning(int32) {}
    virtual bool CanCrossFade(char*, char*) { return true; }
    /// Opens path for playing and fills info; false when the add-on cannot play it.
    virtual bool InitPlaying(const char* path, PlayerInfoStruct* info) = 0;
    /// Writes up to size bytes of PCM (as InitPlaying described it) into *buffer and returns the
    /// byte count: 0 at the end of the track, negative on a decoding failure.
    virtual int GetAudio(char** buffer, int size) = 0;
    virtual void JumpTo(int32 position) = 0;
    virtual void CleanupPlaying() = 0;

    /// Name and one-line description, set by the add-on. The add-on's own destructor frees them, not
    /// this one: only the add-on knows how it allocated them (strdup, new[], a literal).
    char* pluginName = nullptr;
    char* pluginInfo = nullptr;
    /// Set by the host after NewPlugin returns; receives kMsgAddEntry and kMsgArchiveFound.
    BHandler* hostHandler = nullptr;
    bool hostFlag = false;
};

/// The one entry point of an input add-on, exported under its plain name.
extern "C" InputPlugin* NewPlugin(PluginConstructorStruct* info);
using NewPluginFunc = InputPlugin* (*)(PluginConstructorStruct*);
