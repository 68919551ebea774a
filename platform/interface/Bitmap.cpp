/*
 * Allocates a zeroed pixel buffer for a rectangle and copies raw bytes into it. The constructor
 * works out the row layout and leaves its outcome in fStatus; ImportBits depends on that layout
 * and refuses to work while fBits is null.
 */
#include <interface/Bitmap.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Larger bitmaps are refused as out of memory rather than overflowing the int32 length.
constexpr uint64 kMaxLength = uint64(std::numeric_limits<int32>::max());

} // namespace

int32 BBitmap::BitsPerPixel(color_space space) {
    switch (space) {
    case B_GRAY1:
        return 1;
    case B_GRAY8:
    case B_CMAP8:
        return 8;
    case B_RGB32:
    case B_RGBA32:
        return 32;
    default:
        return 0;
    }
}

BBitmap::BBitmap(BRect bounds, color_space colorSpace, bool, bool) : fColorSpace(colorSpace) {
    int32 bits = BitsPerPixel(colorSpace);
    if (!bounds.IsValid() || bits == 0 || !std::isfinite(bounds.Width()) || !std::isfinite(bounds.Height())) {
        fStatus = B_BAD_VALUE;
        return;
    }
    // The left-top corner moves to (0, 0); edges are inclusive, so a width of 31 is 32 pixels.
    fBounds = BRect(0, 0, std::floor(bounds.Width()), std::floor(bounds.Height()));
    double columns = double(fBounds.right) + 1;
    double rows = double(fBounds.bottom) + 1;
    // Worked out in double, so huge bounds cannot overflow before the size check. A B_GRAY1 row of
    // 33 pixels takes ceil(33 / 32) * 4 = 8 bytes.
    double rowBytes = std::ceil(columns * bits / 32.0) * 4.0;
    if (rowBytes * rows > double(kMaxLength)) {
        fStatus = B_NO_MEMORY;
        return;
    }
    fBytesPerRow = int32(rowBytes);
    fLength = int32(rowBytes * rows);
    // The trailing () zeroes the pixels, and nothrow turns a failed allocation into the null
    // tested below.
    fBits = new (std::nothrow) uint8[size_t(fLength)]();
    if (fBits == nullptr) {
        fBytesPerRow = 0;
        fLength = 0;
        fStatus = B_NO_MEMORY;
        return;
    }
    fStatus = B_OK;
}

BBitmap::~BBitmap() {
    delete[] fBits;
}

status_t BBitmap::ImportBits(const void* data, int32 length, int32 bytesPerRow, int32 offset,
                             color_space colorSpace) {
    if (fBits == nullptr || data == nullptr || length < 0 || offset < 0 || colorSpace != fColorSpace)
        return B_BAD_VALUE;
    if (bytesPerRow >= 0 && bytesPerRow != fBytesPerRow)
        return B_BAD_VALUE;
    if (offset >= fLength)
        return B_OK;
    // The check above keeps fLength - offset positive, and subtracting avoids overflow in offset +
    // length. With fLength 128, offset 120 and length 20, 8 bytes are copied.
    int32 count = length < fLength - offset ? length : fLength - offset;
    memcpy(fBits + offset, data, size_t(count));
    return B_OK;
}
