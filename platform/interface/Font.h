#pragma once
/// BFont: a font as far as measuring text goes. The measuring itself is the desktop backend's
/// (interface/DesktopBackend.h), so tests can choose exact widths.

#include <support/SupportDefs.h>

/// Vertical metrics of a font, in pixels.
struct font_height {
    float ascent;
    float descent;
    float leading;
};

/// Which properties of a font SetFont takes over.
enum {
    B_FONT_FAMILY_AND_STYLE = 0x00000001,
    B_FONT_SIZE = 0x00000002,
    B_FONT_ALL = 0x000000FF,
};

/// A font: family, style and size (points, 12 by default).
class BFont {
public:
    /// The plain font.
    BFont();
    BFont(const BFont& font) = default;
    BFont& operator=(const BFont& font) = default;

    /// The size in points.
    float Size() const { return fSize; }
    /// Sets the size; values below 1 are raised to 1, as no font is smaller.
    void SetSize(float size);
    /// The family and style names.
    const char* Family() const { return fFamily; }
    const char* Style() const { return fStyle; }

    /// The width of a NUL-terminated text (0 for null).
    float StringWidth(const char* string) const;
    /// The width of the first `length` bytes of `string` (0 for null or a negative length).
    float StringWidth(const char* string, int32 length) const;
    /// The vertical metrics.
    void GetHeight(font_height* height) const;

    bool operator==(const BFont& other) const;

private:
    friend struct SystemFonts;
    BFont(const char* family, const char* style, float size);

    const char* fFamily;
    const char* fStyle;
    float fSize;
};

/// The system's fonts for ordinary text, emphasis and fixed-width text.
extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;
