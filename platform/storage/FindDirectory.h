#pragma once
/// find_directory: where the well-known folders are, with the platform's constant values.
///
/// Linux meanings:
/// - B_COMMON_TEMP_DIRECTORY: a private per-user folder "kestrune-<uid>" inside $TMPDIR (or /tmp
///   when $TMPDIR is unset, empty or relative). It is created with mode 0700 when missing, and
///   refused unless it is a real folder (not a link), owned by the user, and closed to group and
///   others: B_NOT_A_DIRECTORY for a link or non-folder, B_NOT_ALLOWED for a foreign owner or mode.
/// - B_USER_DIRECTORY: $HOME (or the password database's home).
/// - B_USER_SETTINGS_DIRECTORY: $XDG_CONFIG_HOME when set and absolute, else ~/.config; with
///   createIt it is created (mode 0700) when missing.
/// Every other value is B_BAD_VALUE. There is one volume, so the volume arguments are ignored.

#include <support/SupportDefs.h>

#include <string>

class BPath;
class BVolume;

typedef enum {
    B_DESKTOP_DIRECTORY = 0,
    B_TRASH_DIRECTORY = 1,

    B_COMMON_DIRECTORY = 2000,
    B_COMMON_SYSTEM_DIRECTORY = 2001,
    B_COMMON_ADDONS_DIRECTORY = 2002,
    B_COMMON_BOOT_DIRECTORY = 2003,
    B_COMMON_FONTS_DIRECTORY = 2004,
    B_COMMON_LIB_DIRECTORY = 2005,
    B_COMMON_SERVERS_DIRECTORY = 2006,
    B_COMMON_BIN_DIRECTORY = 2007,
    B_COMMON_ETC_DIRECTORY = 2008,
    B_COMMON_DOCUMENTATION_DIRECTORY = 2009,
    B_COMMON_SETTINGS_DIRECTORY = 2010,
    B_COMMON_DEVELOP_DIRECTORY = 2011,
    B_COMMON_LOG_DIRECTORY = 2012,
    B_COMMON_SPOOL_DIRECTORY = 2013,
    B_COMMON_TEMP_DIRECTORY = 2014,
    B_COMMON_VAR_DIRECTORY = 2015,

    B_USER_DIRECTORY = 3000,
    B_USER_CONFIG_DIRECTORY = 3001,
    B_USER_ADDONS_DIRECTORY = 3002,
    B_USER_BOOT_DIRECTORY = 3003,
    B_USER_FONTS_DIRECTORY = 3004,
    B_USER_LIB_DIRECTORY = 3005,
    B_USER_SETTINGS_DIRECTORY = 3006,
    B_USER_DESKBAR_DIRECTORY = 3007,
} directory_which;

/// Sets *path to the folder; createIt creates it when missing (the temporary base always is).
status_t find_directory(directory_which which, BPath* path, bool createIt = false, BVolume* volume = nullptr);
/// The same into buffer (length bytes, NUL included); B_NAME_TOO_LONG when it does not fit.
status_t find_directory(directory_which which, dev_t volume, bool createIt, char* buffer, int32 length);

/// The private temporary base of B_COMMON_TEMP_DIRECTORY, made when missing, checked and kept open. *path
/// is always set to the folder's name. B_OK with *fd (a folder descriptor opened without following a
/// link, the caller's to close), or the status find_directory gives with *problem (when not null) saying what
/// is wrong with the folder, in words a user can act on ("is a link", "has mode 0755, open to group or
/// others").
status_t open_private_temp_folder(std::string* path, int* fd, std::string* problem);

/// The path of the file `name` in the folder the platform library lies in, where the modules that
/// programs, add-ons and translators load on demand are installed (and built); `name` alone when that
/// folder cannot be told.
std::string path_beside_platform(const char* name);
