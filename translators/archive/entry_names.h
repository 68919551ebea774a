#pragma once
/// Entry names as UTF-8: charset conversion of names an archive does not mark as UTF-8, and the name
/// of the single entry of a compressed file.

#include <translators/common/TNameSet.h>

#include <support/DataIO.h>

#include <string>

/// Whether libarchive hands out a stored name as UTF-8 that needs no decision: libarchive cannot say
/// which names an archive marks, so well-formed UTF-8 that reads as a name counts as marked unless it
/// holds ISO-2022-JP's escapes. Names of other bytes are decided together by TNameSet.
bool name_is_marked(const std::string& stored);

/// The file name of a single compressed file's only entry: the source's own file name without its
/// compression suffix when that name can be found (sourcePath empty otherwise), else the original
/// name a gzip header carries, else the source's file name as it is, else "data".
std::string single_entry_name(const std::string& sourcePath, const uint8* header, size_t headerSize);

/// The path of the file a BNode-based source (a BFile) is open on, found through the process's open
/// descriptors since Linux cannot turn an inode back into a path; empty when unknown.
std::string source_file_path(BPositionIO* source);
