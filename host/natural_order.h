#pragma once
/// The order people expect of track names: "Track 2" before "Track 10", "disc 1" beside "Disc 1".

#include <string>

/// Compares two names: runs of digits by their value, letters with ASCII case folded, other bytes as
/// they are. Names equal that way fall back to their bytes, so the order is total. <0, 0 or >0.
int natural_compare(const std::string& a, const std::string& b);

/// Orders two paths ("/"-separated) the way a playlist lists them: folder by folder, naturally, and
/// within one folder its files before its sub-folders.
bool natural_path_less(const std::string& a, const std::string& b);
