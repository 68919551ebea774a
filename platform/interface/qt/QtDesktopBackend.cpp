/*
 * Answers the kit's questions about the desktop with Qt: screen geometry, font metrics, a file
 * dialog, window peers and the style's icons. The work on Qt's screens, fonts, dialogs and icons
 * is handed to QtGuiThread::Run, which returns only when it is done, so the lambdas can fill the
 * caller's locals by reference. Once the GUI thread is quitting, Run skips the work and the caller
 * gets the value set beforehand, such as a zero width or a null icon. Results leave as kit types,
 * whose rectangles include both edges.
 */
#include "QtDesktopBackend.h"

#include "QtFonts.h"
#include "QtGuiThread.h"
#include "QtWindowPeer.h"

#include <interface/HeadlessDesktopBackend.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStyle>

namespace {

// Folders always show, so the user can walk into them; files only when the panel offers them.
class OfferedEntries : public QSortFilterProxyModel {
public:
    OfferedEntries(std::function<bool(const std::string&)> offers, QObject* parent)
        : QSortFilterProxyModel(parent), fOffers(std::move(offers)) {}

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        auto* model = qobject_cast<QFileSystemModel*>(sourceModel());
        // Without a file system model to ask, or without a filter function, nothing is held back.
        if (model == nullptr || !fOffers)
            return true;
        // Row and parent are positions in the source model, not in this proxy, so the index is
        // taken from the source.
        QModelIndex index = model->index(row, 0, parent);
        if (model->isDir(index))
            return true;
        // Runs on the GUI thread while the panel's caller is blocked in Run, so the function must
        // not wait for that caller.
        return fOffers(model->filePath(index).toStdString());
    }

private:
    std::function<bool(const std::string&)> fOffers;
};

QStyle::StandardPixmap style_pixmap(standard_icon which) {
    switch (which) {
    case B_ICON_OPEN:
        return QStyle::SP_DialogOpenButton;
    case B_ICON_PLAY:
        return QStyle::SP_MediaPlay;
    case B_ICON_PAUSE:
        return QStyle::SP_MediaPause;
    case B_ICON_STOP:
        return QStyle::SP_MediaStop;
    case B_ICON_PREVIOUS:
        return QStyle::SP_MediaSkipBackward;
    case B_ICON_NEXT:
        return QStyle::SP_MediaSkipForward;
    }
    // Stands for "no such icon"; StandardIcon turns it into null.
    return QStyle::SP_CustomBase;
}

} // namespace

BRect QtDesktopBackend::ScreenFrame(screen_id id) {
    BRect frame;
    QtGuiThread::Get()->Run([&] {
        // The main screen first, the others in the desktop's order.
        QList<QScreen*> screens = QGuiApplication::screens();
        QScreen* primary = QGuiApplication::primaryScreen();
        if (primary != nullptr) {
            // Taken out before it is put in front, so it isn't listed twice: A, B, C with C as the
            // main screen becomes C, A, B.
            screens.removeAll(primary);
            screens.prepend(primary);
        }
        if (id.id < 0 || id.id >= screens.size())
            return;
        QRect geometry = screens[id.id]->geometry();
        // The right and bottom edges are the last pixels: a screen 1920 wide at left 0 ends at
        // 1919.
        frame = BRect(geometry.left(), geometry.top(), geometry.left() + geometry.width() - 1,
                      geometry.top() + geometry.height() - 1);
    });
    return frame;
}

float QtDesktopBackend::StringWidth(const BFont& font, const char* text, int32 length) {
    if (text == nullptr || length <= 0)
        return 0;
    // The length is an upper bound in bytes, and a terminator ends the text sooner: "abc" with
    // length 10 measures three bytes.
    QString string = QString::fromUtf8(text, qsizetype(strnlen(text, size_t(length))));
    float width = 0;
    QtGuiThread::Get()->Run(
        [&] { width = float(QFontMetricsF(qt_font_for(font)).horizontalAdvance(string)); });
    return width;
}

void QtDesktopBackend::GetFontHeight(const BFont& font, font_height* height) {
    if (height == nullptr)
        return;
    QtGuiThread::Get()->Run([&] {
        QFontMetricsF metrics(qt_font_for(font));
        height->ascent = float(metrics.ascent());
        height->descent = float(metrics.descent());
        height->leading = float(metrics.leading());
    });
}

deskbar_location QtDesktopBackend::DeskbarLocation(bool* expanded) {
    HeadlessDesktopBackend headless;
    return headless.DeskbarLocation(expanded);
}

FilePanelAnswer QtDesktopBackend::RunFilePanel(const FilePanelRequest& request) {
    FilePanelAnswer answer;
    QtGuiThread::Get()->Run([&] {
        QFileDialog dialog;
        dialog.setObjectName("filePanel");
        // Qt's own dialog, so that the panel's filter can take part in what it lists.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Saving outranks directoriesOnly, which in turn outranks allowMultipleSelection.
        if (request.save)
            dialog.setFileMode(QFileDialog::AnyFile);
        else if (request.directoriesOnly)
            dialog.setFileMode(QFileDialog::Directory);
        else
            dialog.setFileMode(request.allowMultipleSelection ? QFileDialog::ExistingFiles
                                                              : QFileDialog::ExistingFile);
        // Set before the suggested name below, so that a bare name is selected in this folder.
        if (!request.directory.empty())
            dialog.setDirectory(QString::fromStdString(request.directory));
        if (request.save && !request.saveText.empty())
            dialog.selectFile(QString::fromStdString(request.saveText));
        if (!request.buttonLabel.empty())
            dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.buttonLabel));
        if (!request.cancelLabel.empty())
            dialog.setLabelText(QFileDialog::Reject, QString::fromStdString(request.cancelLabel));
        // The dialog takes its proxy model over and deletes it with itself.
        if (request.offers && !request.save)
            dialog.setProxyModel(new OfferedEntries(request.offers, &dialog));
        // Runs the dialog's own event loop, so other threads' jobs are still served while this
        // caller waits. A cancelled dialog leaves the answer as constructed.
        if (dialog.exec() != QDialog::Accepted)
            return;
        QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty())
            return;
        answer.cancelled = false;
        // A save answer is split in two: /home/a/song.txt gives the directory /home/a and the name
        // song.txt. An open answer holds whole paths.
        if (request.save) {
            QFileInfo info(chosen.front());
            answer.directory = info.absolutePath().toStdString();
            answer.name = info.fileName().toStdString();
        } else {
            for (const QString& path : chosen)
                answer.paths.push_back(QFileInfo(path).absoluteFilePath().toStdString());
        }
    });
    return answer;
}

// The caller owns the returned peer; nothing here keeps or deletes it.
WindowPeer* QtDesktopBackend::CreateWindowPeer(const BMessenger& window) {
    return new QtWindowPeer(window);
}

std::unique_ptr<BBitmap> QtDesktopBackend::StandardIcon(standard_icon which, int32 size) {
    const QStyle::StandardPixmap pixmap = style_pixmap(which);
    if (pixmap == QStyle::SP_CustomBase || size <= 0)
        return nullptr;
    QImage image;
    QtGuiThread::Get()->Run([&] {
        // At one device pixel per pixel: a bitmap has no scale of its own.
        const QIcon icon = QApplication::style()->standardIcon(pixmap);
        if (!icon.isNull())
            image = icon.pixmap(QSize(size, size), 1.0).toImage();
    });
    // Null when the style has no such icon, or when Run did nothing.
    if (image.isNull())
        return nullptr;
    // Qt's ARGB32 is the kit's B_RGBA32 byte for byte.
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Sized from the image, not from the request, as Qt may give a smaller pixmap than asked for.
    // A 16 by 16 image needs the bounds (0, 0, 15, 15).
    auto bitmap =
        std::make_unique<BBitmap>(BRect(0, 0, float(image.width() - 1), float(image.height() - 1)), B_RGBA32);
    if (!bitmap->IsValid() || bitmap->ImportBits(image.constBits(), int32(image.sizeInBytes()),
                                                 int32(image.bytesPerLine()), 0, B_RGBA32) != B_OK)
        return nullptr;
    return bitmap;
}
