/*
 * Picks a system font by exact, case-sensitive names; a style other than "Bold" comes out not
 * bold.
 */
#include "QtFonts.h"

#include <QFontDatabase>

#include <cstring>

QFont qt_font_for(const BFont& font) {
    bool fixed = strcmp(font.Family(), "Mono") == 0;
    QFont result = QFontDatabase::systemFont(fixed ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    result.setBold(strcmp(font.Style(), "Bold") == 0);
    result.setPointSizeF(font.Size());
    return result;
}
