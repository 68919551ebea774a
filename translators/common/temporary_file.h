#pragma once
/// Unnamed temporary files for what a translator keeps beside a session.

/// Opens a new unnamed file for reading and writing: O_TMPFILE in $TMPDIR or /tmp, or a memfd named
/// memfdName where neither can make one. The file vanishes with its last descriptor. -1 on failure.
int open_unnamed_file(const char* memfdName);
