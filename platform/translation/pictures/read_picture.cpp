#include <translation/picture_module.h>

#include <interface/Bitmap.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>
#include <png.h>

// After jpeglib.h, which it needs.
#include <jerror.h>

namespace {

// A picture needs width * height * 4 bytes; larger ones are refused before any is allocated, as a
// damaged header may claim any size. 64 megapixels is well past any cover a tag or an album holds.
constexpr uint64 kMaxPixels = uint64(64) << 20;

bool too_large(uint64 width, uint64 height) {
    return width == 0 || height == 0 || width * height > kMaxPixels;
}

// A bitmap of width x height pixels, or null when it cannot be had.
std::unique_ptr<BBitmap> make_bitmap(uint32 width, uint32 height, color_space space) {
    auto bitmap = std::make_unique<BBitmap>(BRect(0, 0, float(width) - 1, float(height) - 1), space);
    if (bitmap->InitCheck() != B_OK)
        return nullptr;
    return bitmap;
}

status_t read_png(FILE* file, std::unique_ptr<BBitmap>* outBitmap) {
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_stdio(&image, file))
        return B_BAD_DATA;
    // The kit's B_RGBA32 is blue, green, red, alpha in memory, unassociated alpha, as PNG keeps it.
    image.format = PNG_FORMAT_BGRA;
    if (too_large(image.width, image.height)) {
        png_image_free(&image);
        return B_NO_MEMORY;
    }
    std::unique_ptr<BBitmap> bitmap = make_bitmap(image.width, image.height, B_RGBA32);
    if (!bitmap) {
        png_image_free(&image);
        return B_NO_MEMORY;
    }
    if (!png_image_finish_read(&image, nullptr, bitmap->Bits(), bitmap->BytesPerRow(), nullptr))
        return B_BAD_DATA;
    *outBitmap = std::move(bitmap);
    return B_OK;
}

// libjpeg reports errors by calling error_exit, which must not return: it jumps back to the reader.
struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf back;
};

[[noreturn]] void jpeg_failed(j_common_ptr info) {
    longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, 1);
}

// A file cut short is only a warning to libjpeg, which fills the rest with grey; here it is damage.
// Other warnings (stray bytes between markers) leave a picture that shows as its maker meant.
void jpeg_message(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        jpeg_failed(info);
}

// Adobe writes CMYK JPEGs with inverted components; the colour is then each one times the black.
void cmyk_row_to_bgra(const uint8* cmyk, uint8* bgra, uint32 width) {
    for (uint32 x = 0; x < width; x++, cmyk += 4, bgra += 4) {
        const uint32 k = cmyk[3];
        bgra[0] = uint8(cmyk[2] * k / 255);
        bgra[1] = uint8(cmyk[1] * k / 255);
        bgra[2] = uint8(cmyk[0] * k / 255);
        bgra[3] = 255;
    }
}

// What the decoding makes, held by the caller, so that a longjmp out of libjpeg loses nothing.
struct JpegTarget {
    BBitmap* bitmap = nullptr;
    uint8* cmykRow = nullptr;
    status_t status = B_BAD_DATA;
};

// Apart from read_jpeg so that nothing with a destructor lives in the frame longjmp leaves.
bool decode_jpeg(jpeg_decompress_struct* info, JpegErrors* errors, JpegTarget* target) {
    if (setjmp(errors->back) != 0)
        return false;
    jpeg_read_header(info, TRUE);
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(info);
    const uint32 width = info->output_width;
    if (too_large(width, info->output_height)) {
        target->status = B_NO_MEMORY;
        return false;
    }
    target->bitmap =
        new (std::nothrow) BBitmap(BRect(0, 0, float(width) - 1, float(info->output_height) - 1), B_RGB32);
    if (cmyk)
        target->cmykRow = new (std::nothrow) uint8[size_t(width) * 4];
    if (target->bitmap == nullptr || target->bitmap->InitCheck() != B_OK ||
        (cmyk && target->cmykRow == nullptr)) {
        target->status = B_NO_MEMORY;
        return false;
    }
    jpeg_start_decompress(info);
    uint8* bits = static_cast<uint8*>(target->bitmap->Bits());
    const size_t bytesPerRow = size_t(target->bitmap->BytesPerRow());
    while (info->output_scanline < info->output_height) {
        uint8* row = bits + size_t(info->output_scanline) * bytesPerRow;
        JSAMPROW into = cmyk ? target->cmykRow : row;
        jpeg_read_scanlines(info, &into, 1);
        if (cmyk)
            cmyk_row_to_bgra(target->cmykRow, row, width);
    }
    jpeg_finish_decompress(info);
    target->status = B_OK;
    return true;
}

status_t read_jpeg(FILE* file, std::unique_ptr<BBitmap>* outBitmap) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpeg_failed;
    errors.manager.emit_message = jpeg_message;
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    JpegTarget target;
    const bool read = decode_jpeg(&info, &errors, &target);
    jpeg_destroy_decompress(&info);
    std::unique_ptr<BBitmap> bitmap(target.bitmap);
    std::unique_ptr<uint8[]> cmykRow(target.cmykRow);
    if (!read)
        return target.status == B_OK ? B_BAD_DATA : target.status;
    *outBitmap = std::move(bitmap);
    return B_OK;
}

} // namespace

extern "C" __attribute__((visibility("default"))) status_t
kestrune_read_picture(FILE* file, TPictureFormat format, BBitmap** outBitmap) {
    std::unique_ptr<BBitmap> bitmap;
    status_t status = B_NO_TRANSLATOR;
    // Nothing thrown leaves the module.
    try {
        if (format == TPictureFormat::kPng)
            status = read_png(file, &bitmap);
        else if (format == TPictureFormat::kJpeg)
            status = read_jpeg(file, &bitmap);
    } catch (const std::bad_alloc&) {
        status = B_NO_MEMORY;
    }
    *outBitmap = status == B_OK ? bitmap.release() : nullptr;
    return status;
}
