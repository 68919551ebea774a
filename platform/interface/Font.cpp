/*
 * Provides the three system fonts and passes measuring on to whichever desktop backend is
 * installed, so the same font can give other widths after a switch. Null or empty text is answered
 * here with 0. A BFont holds bare pointers to its names, which must outlive every copy; the ones
 * used here are string literals.
 */
#include <interface/Font.h>

#include <interface/DesktopBackend.h>

#include <cstring>

struct SystemFonts {
    static const BFont* Plain() {
        static const BFont font("Sans", "Roman", 12);
        return &font;
    }
    static const BFont* Bold() {
        static const BFont font("Sans", "Bold", 12);
        return &font;
    }
    static const BFont* Fixed() {
        static const BFont font("Mono", "Roman", 12);
        return &font;
    }
};

const BFont* be_plain_font = SystemFonts::Plain();
const BFont* be_bold_font = SystemFonts::Bold();
const BFont* be_fixed_font = SystemFonts::Fixed();

BFont::BFont() : fFamily("Sans"), fStyle("Roman"), fSize(12) {}

BFont::BFont(const char* family, const char* style, float size)
    : fFamily(family), fStyle(style), fSize(size) {}

void BFont::SetSize(float size) {
    // For example, 0.5 and -3 both become 1.
    fSize = size < 1 ? 1 : size;
}

float BFont::StringWidth(const char* string) const {
    if (string == nullptr)
        return 0;
    return StringWidth(string, int32(strlen(string)));
}

float BFont::StringWidth(const char* string, int32 length) const {
    if (string == nullptr || length <= 0)
        return 0;
    return desktop_backend()->StringWidth(*this, string, length);
}

void BFont::GetHeight(font_height* height) const {
    if (height != nullptr)
        desktop_backend()->GetFontHeight(*this, height);
}

bool BFont::operator==(const BFont& other) const {
    // Names are compared as text, since equal names may lie at different addresses.
    return fSize == other.fSize && strcmp(fFamily, other.fFamily) == 0 && strcmp(fStyle, other.fStyle) == 0;
}
