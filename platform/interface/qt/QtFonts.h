#pragma once
/// The desktop font that stands for a kit font.

#include <interface/Font.h>

#include <QFont>

/// "Mono" is the desktop's fixed-width font, every other family its general one; "Bold" is bold.
/// The kit's size is in points.
QFont qt_font_for(const BFont& font);
