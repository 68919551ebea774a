#include "QtWindowPeer.h"

#include "QtGuiThread.h"

#include <app/AppDefs.h>
#include <app/Message.h>
#include <interface/InterfaceDefs.h>
#include <storage/entry_ref.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMoveEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSlider>
#include <QTreeWidget>
#include <QUrl>
#include <QWidget>

namespace {

QRect qt_rect(BRect frame) {
    // A kit rectangle includes both edges.
    return QRect(int(frame.left), int(frame.top), int(frame.Width()) + 1, int(frame.Height()) + 1);
}

QString label_text(const std::string& label) {
    return QString::fromStdString(label).replace("&", "&&");
}

/// A click on a slider's groove puts the handle at the point clicked (and starts a drag there),
/// instead of stepping a page towards it: a seek bar is aimed, not stepped.
class AimedSliderStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

/// A list view's widget. It goes quiet as it is deleted: its model and selection model, its
/// children, go last and tell of the rows they drop, and the handlers of those signals must neither
/// reach a list that is half gone nor post to a window that is going.
class PeerListWidget : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    ~PeerListWidget() override {
        // Its header and scroll bars are children too, and tell of the rows going as well.
        for (QObject* part :
             std::initializer_list<QObject*>{this, header(), verticalScrollBar(), horizontalScrollBar()})
            part->blockSignals(true);
    }
};

// The one aimed style of the process, made on the GUI thread. It lives as long as the application
// object: a style owned by its slider would go with the slider's children, before the slider's own
// destructor is done with it.
QStyle* aimed_slider_style() {
    static QPointer<AimedSliderStyle> style;
    if (style.isNull()) {
        style = new AimedSliderStyle();
        style->setParent(QCoreApplication::instance());
    }
    return style.data();
}

// A menu item's shortcut: the platform's shortcut key is held with the command key, here Ctrl;
// Delete alone, as lists take it; the arrows with Ctrl, as bare arrows move through a list.
QKeySequence menu_shortcut(char key) {
    switch (key) {
    case B_DELETE:
        return QKeySequence(Qt::Key_Delete);
    case B_UP_ARROW:
        return QKeySequence(Qt::CTRL | Qt::Key_Up);
    case B_DOWN_ARROW:
        return QKeySequence(Qt::CTRL | Qt::Key_Down);
    default:
        return QKeySequence(QString("Ctrl+%1").arg(QChar::fromLatin1(key)));
    }
}

// The row index a list item stands for.
constexpr int kRowIndexRole = Qt::UserRole;

int32 row_index(const QTreeWidgetItem* item) {
    return item != nullptr ? item->data(0, kRowIndexRole).toInt() : -1;
}

void update_list(QTreeWidget* tree, const ViewPeerState& state) {
    QHeaderView* header = tree->header();
    QSignalBlocker quietHeader(header);
    QStringList titles;
    for (const ViewPeerState::Column& column : state.columns)
        titles << QString::fromStdString(column.title);
    if (tree->columnCount() != titles.size())
        tree->setColumnCount(int(titles.size()));
    tree->setHeaderLabels(titles);
    for (int c = 0; c < int(state.columns.size()); c++)
        header->resizeSection(c, int(state.columns[size_t(c)].width));
    header->setSortIndicatorShown(state.sortColumn >= 0);
    if (state.sortColumn >= 0)
        header->setSortIndicator(state.sortColumn,
                                 state.sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);

    // The items are kept and rewritten in place, so the user's scroll position stays.
    const int count = int(state.rows.size());
    while (tree->topLevelItemCount() > count)
        delete tree->takeTopLevelItem(tree->topLevelItemCount() - 1);
    while (tree->topLevelItemCount() < count)
        tree->addTopLevelItem(new QTreeWidgetItem());
    QTreeWidgetItem* selected = nullptr;
    QTreeWidgetItem* target = nullptr;
    QColor marked = tree->palette().color(QPalette::Highlight);
    marked.setAlpha(64);
    for (int i = 0; i < count; i++) {
        const ViewPeerState::Row& row = state.rows[size_t(i)];
        QTreeWidgetItem* item = tree->topLevelItem(i);
        item->setData(0, kRowIndexRole, row.index);
        QString tip = QString::fromStdString(row.toolTip);
        // Only what changed is set: a long list is shown again whole after every change.
        for (int c = 0; c < int(state.columns.size()); c++) {
            QString text =
                c < int(row.cells.size()) ? QString::fromStdString(row.cells[size_t(c)]) : QString();
            if (item->text(c) != text)
                item->setText(c, text);
            if (item->toolTip(c) != tip)
                item->setToolTip(c, tip);
            QFont font = item->font(c);
            if (font.bold() != row.marked) {
                // A marked row is bold on a tint of the selection's colour, seen at a glance.
                font.setBold(row.marked);
                item->setFont(c, font);
                item->setBackground(c, row.marked ? QBrush(marked) : QBrush());
            }
        }
        if (row.index == state.value)
            selected = item;
        if (row.index == state.scrollTarget)
            target = item;
    }
    if (selected != nullptr)
        tree->setCurrentItem(selected);
    else
        tree->clearSelection();
    const uint32 request = tree->property("scrollRequest").toUInt();
    if (target != nullptr && request != state.scrollRequest)
        tree->scrollToItem(target);
    tree->setProperty("scrollRequest", state.scrollRequest);
}

QRectF qt_rect_f(BRect rect) {
    // A kit rectangle includes both edges: its pixels end one past its right and bottom.
    return QRectF(rect.left, rect.top, rect.Width() + 1, rect.Height() + 1);
}

QColor qt_color(rgb_color color) {
    return QColor(color.red, color.green, color.blue, color.alpha);
}

// The pixels of a drawn bitmap as Qt reads them (the kit's 32-bit layouts are Qt's, byte for byte);
// a null image for a layout that has no such match (palette and 1-bit bitmaps).
QImage qt_image(const DrawnBitmap& bitmap) {
    QImage::Format format;
    switch (bitmap.space) {
    case B_RGB32:
        format = QImage::Format_RGB32;
        break;
    case B_RGBA32:
        format = QImage::Format_ARGB32;
        break;
    case B_GRAY8:
        format = QImage::Format_Grayscale8;
        break;
    default:
        return QImage();
    }
    // A deep copy: the drawn pixels go when the view draws again.
    return QImage(bitmap.bits.data(), bitmap.width, bitmap.height, bitmap.bytesPerRow, format).copy();
}

/// A plain view's widget: it shows what the view drew, the view's colour first.
class PeerCanvas : public QWidget {
public:
    using QWidget::QWidget;

    void Show(const ViewPeerState& state) {
        fDrawing = state.drawing;
        fImages.clear();
        for (const DrawOperation& operation : fDrawing)
            fImages.push_back(operation.bitmap ? qt_image(*operation.bitmap) : QImage());
        fHasViewColor = state.hasViewColor;
        fViewColor = qt_color(state.viewColor);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!fHasViewColor && fDrawing.empty())
            return;
        QPainter painter(this);
        if (fHasViewColor)
            painter.fillRect(rect(), fViewColor);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (size_t i = 0; i < fDrawing.size(); i++) {
            const DrawOperation& operation = fDrawing[i];
            switch (operation.kind) {
            case DrawOperation::kFillRect:
                painter.fillRect(qt_rect_f(operation.rect), qt_color(operation.color));
                break;
            case DrawOperation::kStrokeRect: {
                // On the edge pixels themselves: a one-pixel pen centred half a pixel in.
                painter.setPen(QPen(qt_color(operation.color), 1));
                painter.setBrush(Qt::NoBrush);
                const BRect& r = operation.rect;
                painter.drawRect(QRectF(r.left + 0.5, r.top + 0.5, r.Width(), r.Height()));
                break;
            }
            case DrawOperation::kBitmap:
                if (!fImages[i].isNull())
                    painter.drawImage(qt_rect_f(operation.rect), fImages[i], qt_rect_f(operation.source));
                break;
            }
        }
    }

private:
    std::vector<DrawOperation> fDrawing;
    std::vector<QImage> fImages;
    bool fHasViewColor = false;
    QColor fViewColor;
};
} // namespace

/// The close box asks the window to quit, as the platform does, and files dropped on the window
/// reach it as refs.
class PeerWindowWidget : public QWidget {
public:
    explicit PeerWindowWidget(const BMessenger& target) : fTarget(target) {
        setObjectName("window");
        setAcceptDrops(true);
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        // The window decides: it quits (and its peer closes this widget), or it stays.
        event->ignore();
        BMessage quit(B_QUIT_REQUESTED);
        fTarget.SendMessage(&quit);
    }

    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        ReportFrame();
    }

    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        ReportFrame();
    }

    // Enter presses the default button, wherever the keyboard is (a text field lets Enter go on).
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            for (QPushButton* button : findChildren<QPushButton*>()) {
                if (button->isDefault() && button->isEnabled() && button->isVisible()) {
                    button->click();
                    return;
                }
            }
        }
        QWidget::keyPressEvent(event);
    }

    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }

    void dropEvent(QDropEvent* event) override {
        BMessage drop(B_SIMPLE_DATA);
        for (const QUrl& url : event->mimeData()->urls()) {
            if (!url.isLocalFile())
                continue;
            entry_ref ref;
            if (ref.set_path(url.toLocalFile().toStdString().c_str()) == B_OK)
                drop.AddRef("refs", &ref);
        }
        if (!drop.IsEmpty())
            fTarget.SendMessage(&drop);
        event->acceptProposedAction();
    }

private:
    // Only a frame the window does not know yet is sent, so the window's own moves do not echo.
    void ReportFrame() {
        QRect area = geometry();
        if (!isVisible() || area == fReported)
            return;
        fReported = area;
        BMessage frame(kMsgWindowPeerFrame);
        frame.AddRect("frame", BRect(area.left(), area.top(), area.left() + area.width() - 1,
                                     area.top() + area.height() - 1));
        fTarget.SendMessage(&frame);
    }

    friend class QtWindowPeer;
    BMessenger fTarget;
    QRect fReported;
};

struct QtWindowPeer::Entry {
    ViewPeerState::Kind kind;
    QWidget* widget = nullptr;
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
    QPlainTextEdit* plain = nullptr;
    QComboBox* combo = nullptr;
    // The button's icon last shown: a new one is set only when the kit's changed.
    std::shared_ptr<const DrawnBitmap> icon;
};

QtWindowPeer::QtWindowPeer(const BMessenger& window) : fTarget(window) {
    QtGuiThread::Get()->Run([&] { fWindow = new PeerWindowWidget(fTarget); });
}

QtWindowPeer::~QtWindowPeer() {
    QtGuiThread::Get()->Run([&] {
        for (auto& [view, entry] : fViews)
            delete entry;
        delete fWindow;
    });
}

QWidget* QtWindowPeer::Widget() const {
    return fWindow;
}

void QtWindowPeer::SetVisible(bool visible) {
    QtGuiThread::Get()->Run([&] { fWindow->setVisible(visible); });
}

void QtWindowPeer::SetTitle(const std::string& title) {
    QtGuiThread::Get()->Run([&] { fWindow->setWindowTitle(QString::fromStdString(title)); });
}

void QtWindowPeer::SetFrame(BRect frame) {
    QtGuiThread::Get()->Run([&] {
        fWindow->fReported = qt_rect(frame);
        fWindow->setGeometry(fWindow->fReported);
    });
}

void QtWindowPeer::UpdateView(const ViewPeerState& state) {
    QtGuiThread::Get()->Run([&] {
        auto it = fViews.find(state.view);
        // A text view whose typing is hidden, or that became one line, needs a field of one line.
        if (it != fViews.end() && it->second->kind == ViewPeerState::kTextView &&
            (it->second->edit != nullptr) != (state.hidden || state.singleLine)) {
            RemoveView(state.view);
            it = fViews.end();
        }
        if (it == fViews.end()) {
            auto parent = fViews.find(state.parent);
            QWidget* parentWidget = parent != fViews.end() ? parent->second->widget : fWindow;
            auto* entry = new Entry();
            entry->kind = state.kind;
            fViews[state.view] = entry;
            entry->widget = Create(state, parentWidget);
            if (state.kind == ViewPeerState::kTextControl || state.kind == ViewPeerState::kMenuField) {
                entry->label = new QLabel(entry->widget);
                if (state.kind == ViewPeerState::kMenuField)
                    entry->combo = static_cast<QComboBox*>(entry->widget->findChild<QComboBox*>());
            }
            if (state.kind == ViewPeerState::kTextView) {
                entry->edit = qobject_cast<QLineEdit*>(entry->widget);
                entry->plain = qobject_cast<QPlainTextEdit*>(entry->widget);
            }
            entry->widget->show();
            it = fViews.find(state.view);
        }
        Update(*it->second, state);
    });
}

void QtWindowPeer::RemoveView(const void* view) {
    QtGuiThread::Get()->Run([&] {
        auto it = fViews.find(view);
        if (it == fViews.end())
            return;
        QWidget* widget = it->second->widget;
        // The children's widgets go with their parent's; their entries must go too.
        for (auto child = fViews.begin(); child != fViews.end();) {
            if (child->second->widget != widget && widget->isAncestorOf(child->second->widget)) {
                delete child->second;
                child = fViews.erase(child);
            } else {
                ++child;
            }
        }
        delete it->second;
        fViews.erase(view);
        delete widget;
    });
}

QWidget* QtWindowPeer::Create(const ViewPeerState& state, QWidget* parent) {
    BMessenger target = fTarget;
    const void* view = state.view;
    auto post = [target, view](BMessage& event) {
        event.AddPointer("view", view);
        target.SendMessage(&event);
    };
    switch (state.kind) {
    case ViewPeerState::kButton: {
        auto* button = new QPushButton(parent);
        QObject::connect(button, &QPushButton::clicked, [post] {
            BMessage event(kMsgViewPeerEvent);
            post(event);
        });
        return button;
    }
    case ViewPeerState::kCheckBox:
    case ViewPeerState::kRadioButton: {
        QAbstractButton* button;
        if (state.kind == ViewPeerState::kCheckBox) {
            button = new QCheckBox(parent);
        } else {
            auto* radio = new QRadioButton(parent);
            // The kit turns the siblings off; Qt must not do it behind its back.
            radio->setAutoExclusive(false);
            button = radio;
        }
        bool radio = state.kind == ViewPeerState::kRadioButton;
        QObject::connect(button, &QAbstractButton::clicked, [post, radio](bool checked) {
            BMessage event(kMsgViewPeerEvent);
            event.AddInt32("value", radio || checked ? 1 : 0);
            post(event);
        });
        return button;
    }
    case ViewPeerState::kTextControl:
        // The label only: the field is the control's text view, a widget of its own.
        return new QWidget(parent);
    case ViewPeerState::kTextView: {
        // The kit's copy follows every edit; the end of one (Enter, or the keyboard gone elsewhere)
        // is told apart, as a text control is invoked then.
        auto send = [post](const QString& text, bool finished) {
            BMessage event(kMsgViewPeerEvent);
            event.AddString("text", text.toStdString().c_str());
            if (finished)
                event.AddBool("finished", true);
            post(event);
        };
        if (state.hidden || state.singleLine) {
            auto* edit = new QLineEdit(parent);
            QObject::connect(edit, &QLineEdit::textEdited,
                             [send](const QString& text) { send(text, false); });
            QObject::connect(edit, &QLineEdit::editingFinished, [send, edit] { send(edit->text(), true); });
            return edit;
        }
        auto* plain = new QPlainTextEdit(parent);
        QObject::connect(plain, &QPlainTextEdit::textChanged,
                         [send, plain] { send(plain->toPlainText(), false); });
        return plain;
    }
    case ViewPeerState::kMenuField: {
        auto* box = new QWidget(parent);
        new QComboBox(box);
        return box;
    }
    case ViewPeerState::kStringView:
        return new QLabel(parent);
    case ViewPeerState::kSlider: {
        auto* slider = new QSlider(Qt::Horizontal, parent);
        slider->setStyle(aimed_slider_style());
        // Only what the user does is posted; values the window sets come back silently.
        auto send = [post, slider] {
            BMessage event(kMsgViewPeerEvent);
            event.AddInt32("value", slider->sliderPosition());
            post(event);
        };
        QObject::connect(slider, &QSlider::sliderReleased, send);
        // Keys and the wheel step it; a move is the mouse's, told once at the release.
        QObject::connect(slider, &QSlider::actionTriggered, [slider, send](int action) {
            if (action != QAbstractSlider::SliderMove && !slider->isSliderDown())
                QMetaObject::invokeMethod(slider, send, Qt::QueuedConnection);
        });
        return slider;
    }
    case ViewPeerState::kMenuBar:
        return new QMenuBar(parent);
    case ViewPeerState::kColumnListView: {
        auto* tree = new PeerListWidget(parent);
        tree->setRootIsDecorated(false);
        tree->setUniformRowHeights(true);
        tree->setAllColumnsShowFocus(true);
        tree->setSelectionMode(QAbstractItemView::SingleSelection);
        tree->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        tree->header()->setSectionsClickable(true);
        tree->header()->setStretchLastSection(true);
        auto send = [post](const char* what, int32 number) {
            BMessage event(kMsgViewPeerEvent);
            event.AddInt32(what, number);
            post(event);
        };
        QObject::connect(tree, &QTreeWidget::itemSelectionChanged, [send, tree] {
            QList<QTreeWidgetItem*> items = tree->selectedItems();
            send("selection", items.isEmpty() ? -1 : row_index(items.first()));
        });
        // Activation is the desktop's gesture for it: a double click, or Enter on the current row.
        QObject::connect(tree, &QTreeWidget::itemActivated,
                         [send](QTreeWidgetItem* item, int) { send("invoke", row_index(item)); });
        QObject::connect(tree->header(), &QHeaderView::sectionClicked,
                         [send](int section) { send("sort", section); });
        QObject::connect(tree->header(), &QHeaderView::sectionResized, [post](int section, int, int size) {
            BMessage event(kMsgViewPeerEvent);
            event.AddInt32("column", section);
            event.AddFloat("width", float(size));
            post(event);
        });
        QObject::connect(tree->verticalScrollBar(), &QScrollBar::valueChanged,
                         [send](int value) { send("top", value); });
        return tree;
    }
    case ViewPeerState::kPlain:
        break;
    }
    return new PeerCanvas(parent);
}

void QtWindowPeer::Update(Entry& entry, const ViewPeerState& state) {
    QSignalBlocker quiet(entry.widget);
    entry.widget->setGeometry(qt_rect(state.frame));
    entry.widget->setEnabled(state.enabled);
    QRect area = entry.widget->rect();
    int divider = int(state.divider);
    switch (entry.kind) {
    case ViewPeerState::kButton: {
        auto* button = static_cast<QPushButton*>(entry.widget);
        button->setText(label_text(state.label));
        button->setDefault(state.isDefault);
        if (entry.icon != state.icon) {
            entry.icon = state.icon;
            const QImage image = state.icon ? qt_image(*state.icon) : QImage();
            button->setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
            if (!image.isNull())
                button->setIconSize(image.size());
        }
        break;
    }
    case ViewPeerState::kCheckBox:
    case ViewPeerState::kRadioButton: {
        auto* button = static_cast<QAbstractButton*>(entry.widget);
        button->setText(label_text(state.label));
        button->setChecked(state.value != 0);
        break;
    }
    case ViewPeerState::kTextControl:
        entry.label->setText(QString::fromStdString(state.label));
        entry.label->setGeometry(0, 0, divider, area.height());
        break;
    case ViewPeerState::kTextView: {
        const QString text = QString::fromStdString(state.text);
        if (entry.edit != nullptr) {
            entry.edit->setEchoMode(state.hidden ? QLineEdit::Password : QLineEdit::Normal);
            // Only a text the user did not type is set: setting it would move the cursor.
            if (entry.edit->text() != text)
                entry.edit->setText(text);
        } else if (entry.plain->toPlainText() != text) {
            entry.plain->setPlainText(text);
        }
        break;
    }
    case ViewPeerState::kMenuField:
        entry.label->setText(QString::fromStdString(state.label));
        entry.label->setGeometry(0, 0, divider, area.height());
        entry.combo->setGeometry(divider, 0, area.width() - divider, area.height());
        break;
    case ViewPeerState::kStringView:
        static_cast<QLabel*>(entry.widget)->setText(QString::fromStdString(state.text));
        break;
    case ViewPeerState::kSlider: {
        auto* slider = static_cast<QSlider*>(entry.widget);
        slider->setRange(state.minimum, state.maximum);
        if (!slider->isSliderDown())
            slider->setValue(state.value);
        break;
    }
    case ViewPeerState::kMenuBar: {
        // Rebuilt whole: menus change seldom, and the items' positions are what the events name.
        auto* bar = static_cast<QMenuBar*>(entry.widget);
        bar->clear();
        BMessenger target = fTarget;
        const void* view = state.view;
        for (size_t m = 0; m < state.menus.size(); m++) {
            QMenu* menu = bar->addMenu(label_text(state.menus[m].title));
            for (size_t i = 0; i < state.menus[m].items.size(); i++) {
                const ViewPeerState::MenuItem& item = state.menus[m].items[i];
                QAction* action = menu->addAction(label_text(item.label));
                if (item.shortcut != 0)
                    action->setShortcut(menu_shortcut(item.shortcut));
                int32 menuIndex = int32(m);
                int32 itemIndex = int32(i);
                QObject::connect(action, &QAction::triggered, [target, view, menuIndex, itemIndex] {
                    BMessage event(kMsgViewPeerEvent);
                    event.AddPointer("view", view);
                    event.AddInt32("menu", menuIndex);
                    event.AddInt32("item", itemIndex);
                    target.SendMessage(&event);
                });
            }
        }
        break;
    }
    case ViewPeerState::kColumnListView:
        update_list(static_cast<QTreeWidget*>(entry.widget), state);
        break;
    case ViewPeerState::kPlain:
        static_cast<PeerCanvas*>(entry.widget)->Show(state);
        break;
    }
    if (state.focused && !entry.widget->hasFocus())
        entry.widget->setFocus(Qt::OtherFocusReason);
}
