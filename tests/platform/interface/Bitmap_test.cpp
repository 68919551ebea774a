/*
 * Checks the memory layout of BBitmap, copying raw data into it, and the bitmaps that
 * BMimeType::GetIcon accepts. The layout test walks a table of bounds and colour spaces, including
 * refused ones. The icon test depends on order: it asks once before a BApplication exists and then
 * again with one running.
 */
#include <app/Application.h>
#include <interface/Bitmap.h>
#include <storage/MimeType.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct BitmapCase {
    BRect bounds;
    color_space space;
    status_t status;
    BRect expectBounds;
    int32 bytesPerRow;
    int32 length;
};

TEST(Bitmap, LayoutAndRefusals) {
    // Width is right - left + 1 and rows are padded to four bytes. Three B_CMAP8 pixels take 3
    // bytes, padded to 4, and two rows make 8. In B_GRAY1, 33 pixels need 5 bytes, padded to 8.
    // The last case would need 100000 * 100000 * 4 bytes, far beyond an int32 length.
    const BitmapCase cases[] = {
        {BRect(0, 0, 31, 31), B_CMAP8, B_OK, BRect(0, 0, 31, 31), 32, 1024},
        {BRect(0, 0, 15, 15), B_CMAP8, B_OK, BRect(0, 0, 15, 15), 16, 256},
        {BRect(10, 20, 41, 51), B_CMAP8, B_OK, BRect(0, 0, 31, 31), 32, 1024}, // corner moves to 0, 0
        {BRect(0, 0, 2, 1), B_CMAP8, B_OK, BRect(0, 0, 2, 1), 4, 8},           // rows padded to words
        {BRect(0, 0, 2, 1), B_RGB32, B_OK, BRect(0, 0, 2, 1), 12, 24},
        {BRect(0, 0, 32, 0), B_GRAY1, B_OK, BRect(0, 0, 32, 0), 8, 8},
        {BRect(0, 0, 0, 0), B_RGBA32, B_OK, BRect(0, 0, 0, 0), 4, 4},
        {BRect(), B_CMAP8, B_BAD_VALUE, BRect(), 0, 0},
        {BRect(0, 0, 31, 31), B_NO_COLOR_SPACE, B_BAD_VALUE, BRect(), 0, 0},
        {BRect(0, 0, 31, 31), color_space(0x0777), B_BAD_VALUE, BRect(), 0, 0},
        {BRect(0, 0, 99999, 99999), B_RGB32, B_NO_MEMORY, BRect(), 0, 0},
    };
    for (const BitmapCase& c : cases) {
        BBitmap bitmap(c.bounds, c.space);
        SCOPED_TRACE(testing::Message() << c.bounds.right << "x" << c.bounds.bottom << " space " << c.space);
        ASSERT_EQ(bitmap.InitCheck(), c.status);
        EXPECT_EQ(bitmap.IsValid(), c.status == B_OK);
        // A refused bitmap has no buffer, so the layout fields of such a case are not compared.
        if (c.status != B_OK) {
            EXPECT_EQ(bitmap.Bits(), nullptr);
            EXPECT_EQ(bitmap.BitsLength(), 0);
            continue;
        }
        EXPECT_EQ(bitmap.Bounds(), c.expectBounds);
        EXPECT_EQ(bitmap.ColorSpace(), c.space);
        EXPECT_EQ(bitmap.BytesPerRow(), c.bytesPerRow);
        ASSERT_EQ(bitmap.BitsLength(), c.length);
        // A new bitmap starts out with all its bytes zero.
        std::vector<uint8> zero(size_t(c.length), 0);
        EXPECT_EQ(memcmp(bitmap.Bits(), zero.data(), zero.size()), 0);
    }
}

TEST(Bitmap, ImportBitsCopiesOwnLayoutOnlyAndClips) {
    BBitmap bitmap(BRect(0, 0, 3, 1), B_CMAP8);
    const uint8 data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // The bitmap holds 4 * 2 = 8 bytes. Writing from offset 2 leaves room for six of the ten, so 7
    // to 10 are dropped and the call still succeeds.
    EXPECT_EQ(bitmap.ImportBits(data, 10, 4, 2, B_CMAP8), B_OK);
    const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
    const uint8 expect[8] = {0, 0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(memcmp(bits, expect, 8), 0);
    EXPECT_EQ(bitmap.ImportBits(data, 4, 4, 0, B_RGB32), B_BAD_VALUE);
    // Rows of 8 bytes do not match the bitmap's 4, and nothing is converted.
    EXPECT_EQ(bitmap.ImportBits(data, 4, 8, 0, B_CMAP8), B_BAD_VALUE);
    EXPECT_EQ(bitmap.ImportBits(nullptr, 4, 4, 0, B_CMAP8), B_BAD_VALUE);
    // A row length of -1 is accepted, unlike the 8 above. Offset 100 lies past the end, so nothing
    // is copied, yet the result is B_OK.
    EXPECT_EQ(bitmap.ImportBits(data, 4, -1, 100, B_CMAP8), B_OK);
    EXPECT_EQ(memcmp(bits, expect, 8), 0);
}

TEST(Bitmap, MimeTypeIconsNeedAFittingBitmapAndTheApplicationsType) {
    const char* kSignature = "application/x-vnd.kestrune-bitmap";
    BBitmap large(BRect(0, 0, 31, 31), B_CMAP8);
    BBitmap small(BRect(0, 0, 15, 15), B_CMAP8);
    BBitmap colour(BRect(0, 0, 31, 31), B_RGB32);
    BMimeType type(kSignature);
    EXPECT_EQ(type.GetIcon(&large, B_LARGE_ICON), B_ENTRY_NOT_FOUND); // no application
    BApplication app(kSignature);
    // Large icons want 32 by 32 and mini icons 16 by 16, both in B_CMAP8; a bitmap that does not
    // fit gives B_BAD_VALUE. Where the bitmap fits, the type decides the status.
    const struct {
        const char* type;
        BBitmap* icon;
        icon_size which;
        status_t status;
    } cases[] = {
        {kSignature, nullptr, B_LARGE_ICON, B_BAD_VALUE},
        {kSignature, &small, B_LARGE_ICON, B_BAD_VALUE},
        {kSignature, &large, B_MINI_ICON, B_BAD_VALUE},
        {kSignature, &colour, B_LARGE_ICON, B_BAD_VALUE},
        {kSignature, &large, icon_size(24), B_BAD_VALUE},
        {nullptr, &large, B_LARGE_ICON, B_NO_INIT},
        {"application/x-vnd.other", &large, B_LARGE_ICON, B_ENTRY_NOT_FOUND},
        // The test program carries no icon resources.
        {"Application/X-Vnd.Kestrune-Bitmap", &large, B_LARGE_ICON, B_ENTRY_NOT_FOUND},
        {kSignature, &small, B_MINI_ICON, B_ENTRY_NOT_FOUND},
    };
    for (const auto& c : cases) {
        BMimeType mime;
        // A null type leaves the object unset, which is what yields B_NO_INIT.
        if (c.type != nullptr) {
            ASSERT_EQ(mime.SetTo(c.type), B_OK);
        }
        EXPECT_EQ(mime.GetIcon(c.icon, c.which), c.status) << (c.type ? c.type : "unset") << " " << c.which;
    }
}

} // namespace
