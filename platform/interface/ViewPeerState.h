#pragma once
/// What a window peer needs to show one view: a plain value taken on the window's thread, so that
/// the desktop's own thread never reads a view.

#include <interface/GraphicsDefs.h>
#include <interface/Rect.h>
#include <support/SupportDefs.h>

#include <memory>
#include <string>
#include <vector>

/// The pixels of a bitmap as a view drew it: a copy, so the bitmap may change or go afterwards.
struct DrawnBitmap {
    int32 width = 0;
    int32 height = 0;
    int32 bytesPerRow = 0;
    color_space space = B_NO_COLOR_SPACE;
    std::vector<uint8> bits;
};

class BBitmap;

/// A copy of `bitmap`'s pixels as they are now.
std::shared_ptr<const DrawnBitmap> drawn_bitmap(const BBitmap& bitmap);

/// One thing a view drew in its Draw, in the view's coordinates, in the order drawn.
struct DrawOperation {
    enum Kind { kFillRect, kStrokeRect, kBitmap };
    Kind kind = kFillRect;
    /// Where: the rectangle filled or outlined, or the one the bitmap is scaled into.
    BRect rect;
    /// The part of the bitmap drawn, in its own coordinates.
    BRect source;
    /// The high colour the rectangle was drawn in.
    rgb_color color = {0, 0, 0, 255};
    std::shared_ptr<const DrawnBitmap> bitmap;
};

struct ViewPeerState {
    /// The kinds of view a desktop knows how to show.
    enum Kind {
        kPlain,
        kButton,
        kCheckBox,
        kRadioButton,
        kTextControl,
        kMenuField,
        kStringView,
        kSlider,
        kMenuBar,
        kColumnListView,
        kTextView
    };

    Kind kind = kPlain;
    /// The view, as a key only: a peer never calls it.
    const void* view = nullptr;
    /// The parent view (null: a top view of the window).
    const void* parent = nullptr;
    /// The frame in the parent's coordinates.
    BRect frame;
    std::string label;
    /// A text control's text, a string view's text.
    std::string text;
    int32 value = 0;
    /// A slider's range.
    int32 minimum = 0;
    int32 maximum = 0;
    bool enabled = true;
    /// Where a text control's or menu field's own part begins.
    float divider = 0;
    /// A text view shows bullets for what is typed, and takes one line (the field of a text control).
    bool hidden = false;
    bool singleLine = false;
    /// The view (a text view, say) takes the keyboard; a button is the window's default.
    bool focused = false;
    bool isDefault = false;
    /// A button's icon, shown beside its label (null: none).
    std::shared_ptr<const DrawnBitmap> icon;

    /// What a view drew (its Draw), and the colour its background is erased to first (when
    /// hasViewColor; else its widget's own).
    std::vector<DrawOperation> drawing;
    rgb_color viewColor = {255, 255, 255, 255};
    bool hasViewColor = false;

    /// A menu bar's menus, each with its items in order.
    struct MenuItem {
        std::string label;
        char shortcut = 0;
    };
    struct Menu {
        std::string title;
        std::vector<MenuItem> items;
    };
    std::vector<Menu> menus;

    /// A column list view's columns, and its rows in the order shown (sorted), each with the index
    /// the view knows it by. `value` is the selected row's index (-1: none).
    struct Column {
        std::string title;
        float width = 0;
        bool sortable = true;
    };
    struct Row {
        int32 index = 0;
        std::vector<std::string> cells;
        std::string toolTip;
        bool marked = false;
    };
    std::vector<Column> columns;
    std::vector<Row> rows;
    /// The column sorted by (-1: the rows' own order) and its direction.
    int32 sortColumn = -1;
    bool sortAscending = true;
    /// The row to bring into sight (-1: none), and a count that grows with each request, so a peer
    /// scrolls once per request and leaves the user's own scrolling alone otherwise.
    int32 scrollTarget = -1;
    uint32 scrollRequest = 0;
};
