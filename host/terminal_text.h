#pragma once
/// Text measured and cut as a terminal shows it.

#include <string>

/// The columns text takes on a terminal: one per character, two for wide (East Asian) ones, none
/// for combining marks. Bytes that are not UTF-8 count one each.
int display_width(const std::string& text);

/// text cut to at most columns, ending in "…" when it was cut; never splits a character.
std::string fit_to_width(const std::string& text, int columns);

/// The columns of the terminal on fd, or 0 when fd is no terminal.
int terminal_columns(int fd);
