#pragma once
/// Whole reads and writes on the platform's streams, retrying the short ones.

#include <support/DataIO.h>

/// Reads up to size bytes at position, retrying short reads; the byte count read, or a negative status.
ssize_t read_fully(BPositionIO* source, off_t position, void* buffer, size_t size);

/// Writes all size bytes; B_OK, the stream's status, or B_IO_ERROR when it takes nothing.
status_t write_fully(BDataIO* destination, const void* data, size_t size);
