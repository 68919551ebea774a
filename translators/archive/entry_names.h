#pragma once
/// Entry names as UTF-8: charset conversion of names an archive does not mark as UTF-8, and the name
/// of the single entry of a compressed file.

#include <translators/archive/TNameConverter.h>

#include <support/DataIO.h>

#include <string>

/// Turns an entry name into UTF-8. Valid UTF-8 stays as it is; otherwise the charset that
/// vornak::detect_charset reports is converted (JIS, Shift-JIS); a zip name that is neither is read as
/// CP437 (the zip format's own default), any other name as ISO-8859-1, so that every byte keeps a
/// character.
std::string entry_name_to_utf8(const char* raw, bool zip, TNameConverter& converter);

/// The same with a converter of its own, for a single name.
std::string entry_name_to_utf8(const char* raw, bool zip);

/// The file name of a single compressed file's only entry: the source's own file name without its
/// compression suffix when that name can be found (sourcePath empty otherwise), else the original
/// name a gzip header carries, else the source's file name as it is, else "data".
std::string single_entry_name(const std::string& sourcePath, const uint8* header, size_t headerSize);

/// The path of the file a BNode-based source (a BFile) is open on, found through the process's open
/// descriptors since Linux cannot turn an inode back into a path; empty when unknown.
std::string source_file_path(BPositionIO* source);
