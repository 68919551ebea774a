#pragma once
/// Whole reads and writes on the platform's streams, retrying the short ones.

#include <support/DataIO.h>

/// Reads up to size bytes at position, retrying short reads; the byte count read, or a negative status.
ssize_t read_fully(BPositionIO* source, off_t position, void* buffer, size_t size);

/// Writes all size bytes; B_OK, the stream's status, or B_IO_ERROR when it takes nothing.
status_t write_fully(BDataIO* destination, const void* data, size_t size);

/// Tells destination, before an entry of size bytes is written at its position, the size it will
/// reach, so that one that cannot hold the entry (the add-on's output beyond the free space) refuses
/// before anything is written. A stream that cannot be sized is no failure: the copy sizes it.
status_t announce_size(BPositionIO* destination, off_t size);

/// After a copy that stopped short of the size announce_size gave: the destination ends where the
/// writing stopped, so that no announced tail of zeros stays behind.
void end_at_position(BPositionIO* destination);
