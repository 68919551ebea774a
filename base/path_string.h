#pragma once
/// Cutting and joining paths held in string objects. The separator is "/" and the extension mark
/// ".", compared as single bytes; nothing here touches the file system.

#include <string>

/// path with "." + ext appended, unless its last component already has an extension.
std::string add_ext(const std::string& path, const std::string& ext);
/// path with its last extension replaced by ext, or with "." + ext appended when it has none.
std::string reext(const std::string& path, const std::string& ext);
/// The last component of path without its last extension.
std::string extract_file_body(const std::string& path);
/// The text after the last dot anywhere in path ("" when there is none).
std::string extract_file_ext(const std::string& path);
/// The part of path before its last "/", with withSeparator more characters ("" without a "/").
std::string extract_file_folder_path_kernel(const std::string& path, int withSeparator);
/// The text after the last "/" of path (all of path when there is none).
std::string extract_file_name(const std::string& path);
/// str without blanks and tabs at either end; other white space stays.
std::string trim(const std::string& str);
