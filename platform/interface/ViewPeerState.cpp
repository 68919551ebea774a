/*
 * Copies a bitmap's layout and pixels into a shared value; sizes are one more than the bounds'
 * distances, so bounds (0, 0, 31, 31) give 32 by 32.
 */
#include <interface/ViewPeerState.h>

#include <interface/Bitmap.h>

std::shared_ptr<const DrawnBitmap> drawn_bitmap(const BBitmap& bitmap) {
    auto drawn = std::make_shared<DrawnBitmap>();
    const BRect bounds = bitmap.Bounds();
    drawn->width = int32(bounds.Width()) + 1;
    drawn->height = int32(bounds.Height()) + 1;
    drawn->bytesPerRow = bitmap.BytesPerRow();
    drawn->space = bitmap.ColorSpace();
    const auto* bits = static_cast<const uint8*>(bitmap.Bits());
    if (bits != nullptr)
        drawn->bits.assign(bits, bits + bitmap.BitsLength());
    return drawn;
}
