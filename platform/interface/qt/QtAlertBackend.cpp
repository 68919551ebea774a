#include "QtAlertBackend.h"

#include "QtGuiThread.h"

#include <interface/InterfaceDefs.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

namespace {

class AlertDialog : public QDialog {
public:
    explicit AlertDialog(const AlertRequest& request) {
        setObjectName("alert");
        setWindowTitle(QString::fromStdString(request.title));
        setModal(true);
        auto* top = new QHBoxLayout();
        QStyle::StandardPixmap icon;
        if (Icon(request.type, &icon)) {
            auto* image = new QLabel(this);
            image->setObjectName("icon");
            image->setPixmap(style()->standardIcon(icon).pixmap(32, 32));
            top->addWidget(image, 0, Qt::AlignTop);
        }
        auto* text = new QLabel(QString::fromStdString(request.text), this);
        text->setObjectName("text");
        text->setTextFormat(Qt::PlainText);
        // Long lines wrap, as in the platform's alerts, instead of widening the box past the screen.
        text->setWordWrap(true);
        text->setMinimumWidth(320);
        text->setMaximumWidth(520);
        top->addWidget(text, 1);
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        fEscape = -1;
        for (size_t i = 0; i < request.labels.size(); i++) {
            QString label = QString::fromStdString(request.labels[i]);
            // A '&' in a label is a letter to show, not a Qt mnemonic.
            auto* button = new QPushButton(label.replace("&", "&&"), this);
            button->setObjectName(QString("button%1").arg(i));
            int index = int(i);
            connect(button, &QPushButton::clicked, this, [this, index] { done(index); });
            // The last button is the default one, as on the platform.
            if (i + 1 == request.labels.size())
                button->setDefault(true);
            char key = i < request.shortcuts.size() ? request.shortcuts[i] : 0;
            if (key == B_ESCAPE) {
                fEscape = index;
            } else if (key != 0) {
                auto* shortcut = new QShortcut(QKeySequence(QString(QChar::fromLatin1(key))), this);
                connect(shortcut, &QShortcut::activated, this, [this, index] { done(index); });
            }
            row->addWidget(button);
        }
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(top);
        layout->addLayout(row);
        adjustSize();
        // Centred on the main screen; a desktop without a window manager would leave it in a corner.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }

    // Escape and the close box choose the escape button; without one they do nothing, since the
    // answer must be a button the alert has.
    void reject() override {
        if (fEscape >= 0)
            done(fEscape);
    }

private:
    static bool Icon(alert_type type, QStyle::StandardPixmap* icon) {
        switch (type) {
        case B_INFO_ALERT:
            *icon = QStyle::SP_MessageBoxInformation;
            return true;
        case B_IDEA_ALERT:
            *icon = QStyle::SP_MessageBoxQuestion;
            return true;
        case B_WARNING_ALERT:
            *icon = QStyle::SP_MessageBoxWarning;
            return true;
        case B_STOP_ALERT:
            *icon = QStyle::SP_MessageBoxCritical;
            return true;
        default:
            return false;
        }
    }

    int fEscape;
};

} // namespace

int32 QtAlertBackend::Show(const AlertRequest& request) {
    if (request.labels.empty())
        return -1;
    int32 answer = -1;
    QtGuiThread::Get()->Run([&] {
        AlertDialog dialog(request);
        answer = dialog.exec();
    });
    return answer;
}
