#include <host/desktop/TCoverView.h>

#include <interface/Bitmap.h>
#include <translation/TranslationUtils.h>

#include <algorithm>
#include <cmath>

namespace {

// A light ground and a frame a shade darker: where there is no picture the view stays quiet.
constexpr rgb_color kGround = {232, 232, 232, 255};
constexpr rgb_color kFrame = {190, 190, 190, 255};
// The picture keeps clear of the frame.
constexpr float kMargin = 2;
// A cover is shown at most this many pixels wide or high; a larger one (a scan of 6000 x 6000) is
// reduced once as it is read, so that it is not copied and scaled whole at every drawing.
constexpr int32 kMostSide = 1024;

// `picture` (32 bits a pixel) reduced by a whole factor, each pixel the mean of the block it stands
// for; the picture itself when it is small enough or cannot be reduced.
std::unique_ptr<BBitmap> reduced(std::unique_ptr<BBitmap> picture) {
    const int32 width = int32(picture->Bounds().Width()) + 1;
    const int32 height = int32(picture->Bounds().Height()) + 1;
    const int32 factor = (std::max(width, height) + kMostSide - 1) / kMostSide;
    if (factor <= 1 || BBitmap::BitsPerPixel(picture->ColorSpace()) != 32)
        return picture;
    const int32 newWidth = std::max<int32>(1, width / factor);
    const int32 newHeight = std::max<int32>(1, height / factor);
    auto small = std::make_unique<BBitmap>(BRect(0, 0, float(newWidth - 1), float(newHeight - 1)),
                                           picture->ColorSpace());
    if (small->InitCheck() != B_OK)
        return picture;
    const auto* from = static_cast<const uint8*>(picture->Bits());
    auto* to = static_cast<uint8*>(small->Bits());
    const size_t fromRow = size_t(picture->BytesPerRow());
    const size_t toRow = size_t(small->BytesPerRow());
    const uint32 count = uint32(factor * factor);
    for (int32 y = 0; y < newHeight; y++) {
        for (int32 x = 0; x < newWidth; x++) {
            uint32 sums[4] = {0, 0, 0, 0};
            for (int32 dy = 0; dy < factor; dy++) {
                const uint8* pixel = from + size_t(y * factor + dy) * fromRow + size_t(x * factor) * 4;
                for (int32 dx = 0; dx < factor; dx++, pixel += 4) {
                    for (int c = 0; c < 4; c++)
                        sums[c] += pixel[c];
                }
            }
            uint8* out = to + size_t(y) * toRow + size_t(x) * 4;
            for (int c = 0; c < 4; c++)
                out[c] = uint8(sums[c] / count);
        }
    }
    return small;
}

} // namespace

TCoverView::TCoverView(BRect frame, const char* name, uint32 resizingMode)
    : BView(frame, name, resizingMode, B_WILL_DRAW) {
    SetViewColor(kGround);
}

TCoverView::~TCoverView() {}

status_t TCoverView::SetCover(const std::string& path) {
    status_t status = B_OK;
    std::unique_ptr<BBitmap> bitmap;
    if (!path.empty())
        bitmap.reset(BTranslationUtils::GetBitmapFile(path.c_str(), &status));
    if (bitmap)
        bitmap = reduced(std::move(bitmap));
    fBitmap = std::move(bitmap);
    fPath = fBitmap ? path : std::string();
    Invalidate();
    return status;
}

BRect TCoverView::PictureBounds() const {
    return fBitmap ? fBitmap->Bounds() : BRect(0, 0, 0, 0);
}

BRect TCoverView::PictureRect() const {
    if (!fBitmap)
        return BRect();
    const BRect bounds = Bounds();
    // Pixels, not edge distances: a bitmap of bounds (0, 0, 9, 4) is 10 x 5.
    const float roomWidth = bounds.Width() + 1 - 2 * kMargin;
    const float roomHeight = bounds.Height() + 1 - 2 * kMargin;
    const float width = fBitmap->Bounds().Width() + 1;
    const float height = fBitmap->Bounds().Height() + 1;
    if (roomWidth < 1 || roomHeight < 1)
        return BRect();
    const float scale = std::min(roomWidth / width, roomHeight / height);
    const float shownWidth = std::max(1.0f, std::round(width * scale));
    const float shownHeight = std::max(1.0f, std::round(height * scale));
    const float left = std::floor(kMargin + (roomWidth - shownWidth) / 2);
    const float top = std::floor(kMargin + (roomHeight - shownHeight) / 2);
    return BRect(left, top, left + shownWidth - 1, top + shownHeight - 1);
}

void TCoverView::Draw(BRect) {
    SetHighColor(kFrame);
    StrokeRect(Bounds());
    const BRect picture = PictureRect();
    if (picture.IsValid())
        DrawBitmap(fBitmap.get(), fBitmap->Bounds(), picture);
}
