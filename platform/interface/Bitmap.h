#pragma once
/// BBitmap: a rectangle of pixels in one color space, in memory.

#include <interface/GraphicsDefs.h>
#include <interface/Rect.h>

class BBitmap {
public:
    /// A bitmap covering `bounds` (inclusive edges, so (0, 0, 31, 31) is 32 x 32 pixels), every
    /// pixel 0. acceptsViews and needsContiguous are kept but change nothing: nothing here draws
    /// into bitmaps, and memory is contiguous anyway. An invalid rectangle or an unknown color
    /// space gives B_BAD_VALUE from InitCheck, a failed allocation B_NO_MEMORY; Bits() is then null.
    BBitmap(BRect bounds, color_space colorSpace, bool acceptsViews = false, bool needsContiguous = false);
    ~BBitmap();
    BBitmap(const BBitmap&) = delete;
    BBitmap& operator=(const BBitmap&) = delete;

    status_t InitCheck() const { return fStatus; }
    bool IsValid() const { return fStatus == B_OK; }

    /// The bitmap's rectangle, with its left-top corner at (0, 0).
    BRect Bounds() const { return fBounds; }
    color_space ColorSpace() const { return fColorSpace; }
    /// Rows are padded to whole 32-bit words.
    int32 BytesPerRow() const { return fBytesPerRow; }
    /// The pixel data, BitsLength() bytes, row after row.
    void* Bits() const { return fBits; }
    int32 BitsLength() const { return fLength; }
    /// Copies `length` bytes of `data` in `colorSpace` to the pixel data from byte `offset` on,
    /// clipped to the bitmap. Only data in the bitmap's own color space and row layout is taken
    /// (bytesPerRow equal to BytesPerRow(), or negative for "the same"); B_BAD_VALUE otherwise,
    /// since there is no conversion.
    status_t ImportBits(const void* data, int32 length, int32 bytesPerRow, int32 offset,
                        color_space colorSpace);

    /// Bits per pixel of `space`, 0 for an unknown one.
    static int32 BitsPerPixel(color_space space);

private:
    BRect fBounds;
    color_space fColorSpace;
    int32 fBytesPerRow = 0;
    int32 fLength = 0;
    uint8* fBits = nullptr;
    status_t fStatus = B_NO_INIT;
};
