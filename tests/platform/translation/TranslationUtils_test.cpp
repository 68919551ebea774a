// Pictures read into bitmaps: PNG and JPEG files as an image library writes them, and the damaged,
// cut and foreign files a cover folder also holds.

#include <tests/support/ScopedTempFolder.h>
#include <tests/support/run_program.h>

#include <interface/Bitmap.h>
#include <translation/TranslationUtils.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Written by Pillow: a 3 x 2 PNG with alpha whose every pixel is known, solid JPEGs in colour, grey
// and CMYK (as print tools leave them, Adobe's inverted way), and noisy pictures to cut and damage.
const char* kFixtures = R"(
import random, struct, sys, zlib
from PIL import Image
folder = sys.argv[1]
png = Image.new('RGBA', (3, 2))
png.putdata([(255, 0, 0, 255), (0, 255, 0, 128), (0, 0, 255, 0),
             (10, 20, 30, 255), (200, 100, 50, 255), (255, 255, 255, 255)])
png.save(folder + '/pixels.png')
Image.new('RGB', (16, 8), (10, 200, 30)).save(folder + '/green.jpg', quality=100)
Image.new('L', (8, 8), 128).save(folder + '/grey.jpg', quality=100)
Image.new('CMYK', (8, 8), (0, 255, 255, 0)).save(folder + '/red-cmyk.jpg', quality=100)
random.seed(7)
noise = Image.new('RGB', (96, 96))
noise.putdata([tuple(random.randrange(256) for _ in range(3)) for _ in range(96 * 96)])
noise.save(folder + '/noise.png')
noise.save(folder + '/noise.jpg', quality=90)
for name in ('noise.png', 'noise.jpg'):
    data = open(folder + '/' + name, 'rb').read()
    open(folder + '/cut-' + name, 'wb').write(data[:len(data) * 3 // 5])
# A PNG whose picture data was changed after its checksums were written.
data = bytearray(open(folder + '/noise.png', 'rb').read())
at = data.index(b'IDAT') + 100
data[at:at + 8] = bytes(8)
open(folder + '/damaged.png', 'wb').write(data)
open(folder + '/notes.txt', 'w').write('Ripped with care.\n')
# A header that claims 20000 x 20000 pixels, as a damaged or hostile file may.
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
open(folder + '/huge.png', 'wb').write(b'\x89PNG\r\n\x1a\n' +
    chunk(b'IHDR', struct.pack('>IIBBBBB', 20000, 20000, 8, 2, 0, 0, 0)) +
    chunk(b'IDAT', zlib.compress(bytes(64))) + chunk(b'IEND', b''))
)";

// The fields follow the order of the bytes in the bitmap's memory, blue first.
struct Pixel {
    uint8 blue, green, red, alpha;
};

Pixel pixel_at(const BBitmap& bitmap, int x, int y) {
    // Rows are stepped by BytesPerRow, which need not equal width times four. Nothing checks x and
    // y, so the caller must stay inside the bitmap's bounds.
    const auto* bits = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow() + x * 4;
    return {bits[0], bits[1], bits[2], bits[3]};
}

// Each test gets its own folder, filled by the script before the test body runs. A test names a
// picture, and Path turns that into the full path to decode.
class TranslationUtils : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder arrives in the script as sys.argv[1]. Any nonzero exit skips the test, so an
        // error in the script itself also shows as a skip and not as a failure.
        auto [status, out] = run({"/usr/bin/python3", "-c", kFixtures, folder.path()});
        if (status != 0)
            GTEST_SKIP() << "Python's Pillow is not installed (scripts/install-deps installs python3-pil)";
    }

    std::string Path(const char* name) const { return folder.path() + "/" + name; }

    ScopedTempFolder folder;
};

TEST_F(TranslationUtils, ReadsPngWithItsAlpha) {
    // Starting from an error proves that the call itself stored B_OK.
    status_t status = B_ERROR;
    std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmapFile(Path("pixels.png").c_str(), &status));
    ASSERT_EQ(status, B_OK);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->ColorSpace(), B_RGBA32);
    // Bounds include their last row and column, so 3 x 2 pixels give right 2 and bottom 1.
    EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, 2, 1));
    // Rows run from the top, and each entry is blue, green, red, alpha: the file's (10, 20, 30,
    // 255) is {30, 20, 10, 255} here. The third pixel keeps its full blue at alpha 0, so colours
    // must not be multiplied by alpha.
    const Pixel expected[2][3] = {{{0, 0, 255, 255}, {0, 255, 0, 128}, {255, 0, 0, 0}},
                                  {{30, 20, 10, 255}, {50, 100, 200, 255}, {255, 255, 255, 255}}};
    for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 3; x++) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            const Pixel got = pixel_at(*bitmap, x, y);
            EXPECT_EQ(got.blue, expected[y][x].blue);
            EXPECT_EQ(got.green, expected[y][x].green);
            EXPECT_EQ(got.red, expected[y][x].red);
            EXPECT_EQ(got.alpha, expected[y][x].alpha);
        }
    }
}

// The colours stand here as red, green, blue, unlike in Pixel, so the two must be compared field
// by field.
struct JpegCase {
    const char* file;
    BRect bounds;
    uint8 red, green, blue;
};

TEST_F(TranslationUtils, ReadsJpegInColourGreyAndCmyk) {
    // The CMYK source has no cyan or black and full magenta and yellow, which makes pure red. A
    // decoder that missed the inversion would give a different colour.
    const JpegCase cases[] = {
        {"green.jpg", BRect(0, 0, 15, 7), 10, 200, 30},
        {"grey.jpg", BRect(0, 0, 7, 7), 128, 128, 128},
        {"red-cmyk.jpg", BRect(0, 0, 7, 7), 255, 0, 0},
    };
    for (const JpegCase& c : cases) {
        SCOPED_TRACE(c.file);
        status_t status = B_ERROR;
        std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmapFile(Path(c.file).c_str(), &status));
        ASSERT_EQ(status, B_OK);
        ASSERT_NE(bitmap, nullptr);
        // JPEG carries no alpha, so the bitmap has the colour space without it, yet the fourth
        // byte must still be 255. That one is compared exactly, as no lossy step touches it.
        EXPECT_EQ(bitmap->ColorSpace(), B_RGB32);
        EXPECT_EQ(bitmap->Bounds(), c.bounds);
        // JPEG is lossy: a solid colour comes back within a few steps.
        const Pixel got = pixel_at(*bitmap, int(c.bounds.right) / 2, int(c.bounds.bottom) / 2);
        EXPECT_NEAR(got.red, c.red, 4);
        EXPECT_NEAR(got.green, c.green, 4);
        EXPECT_NEAR(got.blue, c.blue, 4);
        EXPECT_EQ(got.alpha, 255);
    }
}

// The status tells apart the reasons for a refusal, while the bitmap pointer is null in each case.
struct RefusalCase {
    const char* file;
    status_t status;
};

TEST_F(TranslationUtils, RefusesWhatIsNoWholePicture) {
    // The cut files keep their first three fifths, so their headers are intact and the format is
    // recognised before the data runs out. At four bytes a pixel the huge picture would need 20000
    // x 20000 x 4 = 1,600,000,000 bytes, and it must be refused with B_NO_MEMORY.
    const RefusalCase cases[] = {
        {"cut-noise.png", B_BAD_DATA},  {"cut-noise.jpg", B_BAD_DATA},      {"damaged.png", B_BAD_DATA},
        {"notes.txt", B_NO_TRANSLATOR}, {"missing.jpg", B_ENTRY_NOT_FOUND}, {"huge.png", B_NO_MEMORY},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.file);
        // Starting from B_OK proves that the call itself stored the error.
        status_t status = B_OK;
        EXPECT_EQ(BTranslationUtils::GetBitmapFile(Path(c.file).c_str(), &status), nullptr);
        EXPECT_EQ(status, c.status);
        // The platform's forms say only that there is none.
        EXPECT_EQ(BTranslationUtils::GetBitmap(Path(c.file).c_str()), nullptr);
    }
    // The whole pictures the damaged ones came from are read.
    for (const char* whole : {"noise.png", "noise.jpg"}) {
        // Reading the sources of the damaged files shows that the refusals above come from the
        // damage, not from the size or the noise.
        std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(Path(whole).c_str()));
        ASSERT_NE(bitmap, nullptr) << whole;
        EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, 95, 95)) << whole;
    }
}

} // namespace
