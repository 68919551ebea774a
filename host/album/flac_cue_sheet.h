#pragma once
/// The cue sheet a FLAC file carries itself: its CUESHEET metadata block (flac --cuesheet,
/// metaflac --import-cuesheet-from), else a CUESHEET comment holding a sheet's text, as some
/// rippers and taggers write it.

#include <host/album/cue_sheet.h>

#include <string>

/// Reads the sheet embedded in the FLAC file at path into sheet, every track naming the file
/// itself (its bare name). False when the file is no FLAC, holds no sheet, or the sheet has no
/// track to play; error says which.
bool read_flac_cue_sheet(const std::string& path, TCueSheet& sheet, std::string& error);
