#pragma once
/// TCoverView: the picture of the track playing (its cover), scaled to fit the view with its
/// proportions kept and centred; a plain frame when the track has none or it cannot be read.

#include <interface/View.h>

#include <memory>
#include <string>

class BBitmap;

class TCoverView : public BView {
public:
    TCoverView(BRect frame, const char* name, uint32 resizingMode = B_FOLLOW_LEFT_TOP);
    ~TCoverView() override;

    /// Shows the picture in the file at `path` (PNG or JPEG); an empty path shows none. The file is
    /// read at once, so it may go afterwards. B_OK when there is a picture to show or none was asked
    /// for; else why it could not be read (the view then shows none).
    status_t SetCover(const std::string& path);
    /// A picture is shown.
    bool HasCover() const { return fBitmap != nullptr; }
    /// The file the picture came from, empty when none is shown.
    const std::string& CoverPath() const { return fPath; }
    /// The size of the picture kept, in pixels (0 x 0 without one): its own, or for a picture more
    /// than 1024 pixels wide or high, that divided by the smallest whole factor that brings it
    /// within.
    BRect PictureBounds() const;
    /// Where in the view the picture is drawn: as large as fits within the margin, its proportions
    /// kept, centred. Invalid without a picture.
    BRect PictureRect() const;

    /// The frame, and the picture in its place; drawn again at every change of size.
    void Draw(BRect updateRect) override;

private:
    std::unique_ptr<BBitmap> fBitmap;
    std::string fPath;
};
