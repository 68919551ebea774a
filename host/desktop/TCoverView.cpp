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
