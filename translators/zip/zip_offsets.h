#pragma once
/// Where a zip's entries lie, read from the central directory and the entries' local headers: what
/// libzip does not tell.

#include <support/DataIO.h>
#include <support/SupportDefs.h>

#include <string_view>
#include <vector>

/// The offsets of the local headers of every entry (central directory order) of the zip that is `size`
/// bytes of `stream` from `start` on, counted from `start`; false when the records say nothing sound.
bool zip_local_header_offsets(BPositionIO* stream, off_t start, off_t size, std::vector<uint64>* offsets);

/// The offset of the bytes of the entry whose local header lies at `header` and names it `name` (its
/// raw bytes), as above; false also when the header there names another.
bool zip_entry_data_offset(BPositionIO* stream, off_t start, off_t size, uint64 header, std::string_view name,
                           off_t* offset);
