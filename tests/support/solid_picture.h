#pragma once
// Pictures of one colour, written by Pillow as an image editor writes them (PNG or JPEG, by the
// file's suffix).

#include <tests/support/run_program.h>

#include <string>

/// Writes a width x height picture of one colour to path; false when Pillow is not there.
inline bool write_solid_picture(const std::string& path, int width, int height, int red, int green,
                                int blue) {
    const std::string script = "import sys; from PIL import Image; Image.new('RGB', (" +
                               std::to_string(width) + ", " + std::to_string(height) + "), (" +
                               std::to_string(red) + ", " + std::to_string(green) + ", " +
                               std::to_string(blue) + ")).save(sys.argv[1], quality=100)";
    return run({"/usr/bin/python3", "-c", script, path}).first == 0;
}
