#pragma once
/// BColumnListView: a view that shows rows of text under titled columns, scrolls through them and
/// lets the user pick one. Rows keep the index they were added at (their place in the list the
/// program holds); sorting by a column changes only the order they are shown in. Double-clicking a
/// row (or Enter on it) selects it and sends the invocation message with that index.

#include <app/Invoker.h>
#include <interface/View.h>

#include <string>
#include <vector>

class BColumnListView : public BView, public BInvoker {
public:
    BColumnListView(BRect frame, const char* name, uint32 resizingMode = B_FOLLOW_ALL_SIDES,
                    uint32 flags = B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS);
    ~BColumnListView() override;

    /// Adds a column at the right; its index.
    int32 AddColumn(const char* title, float width, bool sortable = true);
    int32 CountColumns() const;
    /// The column's title, or null for an index out of range.
    const char* ColumnTitle(int32 column) const;
    void SetColumnTitle(int32 column, const char* title);
    /// The column's width (0 for an index out of range); the user's resizing of a column shows here.
    float ColumnWidth(int32 column) const;
    void SetColumnWidth(int32 column, float width);

    /// Adds a row at the end, one text per column (missing ones are empty, extra ones dropped); its
    /// index.
    int32 AddRow(const std::vector<std::string>& cells);
    /// Takes the row out; the rows after it move up one index. False for an index out of range.
    bool RemoveRow(int32 row);
    /// Takes every row out.
    void MakeEmpty();
    int32 CountRows() const;
    /// A cell's text, or null out of range.
    const char* CellText(int32 row, int32 column) const;
    void SetCell(int32 row, int32 column, const char* text);
    /// Gives the row all its texts at once (missing ones are empty); one change for the desktop.
    void SetRow(int32 row, const std::vector<std::string>& cells);
    /// The text shown when the pointer rests on the row (empty: none).
    void SetRowToolTip(int32 row, const char* text);
    const char* RowToolTip(int32 row) const;
    /// A marked row stands out (the playing one, say); any number of rows may be marked.
    void SetRowMarked(int32 row, bool marked);
    bool IsRowMarked(int32 row) const;

    /// Selects the row (-1 or out of range: none).
    void Select(int32 row);
    /// The selected row, or -1.
    int32 CurrentSelection() const { return fSelection; }

    /// The message sent when a row is invoked; takes it over (may be null).
    void SetInvocationMessage(BMessage* message) { SetMessage(message); }
    BMessage* InvocationMessage() const { return Message(); }
    /// Sends a copy of `message` (null: the invocation message) with "index" (int32, the selected
    /// row), "when" (int64) and "source" (pointer, this view). B_BAD_VALUE without a message.
    status_t Invoke(BMessage* message = nullptr) override;

    /// Shows the rows sorted by `column`'s texts (numbers in them compare as numbers, letters
    /// without case), rows with equal texts in their own order; -1 or a column that is not
    /// sortable: the rows' own order. The order holds as rows are added and changed.
    void SortBy(int32 column, bool ascending = true);
    int32 SortColumn() const { return fSortColumn; }
    bool IsSortAscending() const { return fSortAscending; }
    /// The index of the row shown at `position` from the top of the list, or -1.
    int32 RowAt(int32 position) const;
    /// Where the row is shown, counted from the top of the list, or -1.
    int32 PositionOf(int32 row) const;

    /// Scrolls as little as needed for the row to be in sight.
    void ScrollToRow(int32 row);
    /// Whether the row is within the part of the list in sight (the rows below the header that fit
    /// the view's height, starting at the scroll position).
    bool IsRowVisible(int32 row) const;
    /// The position of the topmost row in sight (kept inside the list as rows go and the view grows).
    int32 TopPosition() const;
    /// The height of a row and of the column header, from the view's font.
    float RowHeight() const;

    void AttachedToWindow() override;

protected:
    void GetPeerState(ViewPeerState* state) const override;
    /// What the user did: "selection" (a row or -1), "invoke" (a row), "sort" (a column header
    /// clicked: sorted by it ascending, or the other way when it already was), "column" with
    /// "width" (a column resized), "top" (scrolled: the position now at the top).
    void PeerEvent(BMessage* event) override;

private:
    struct Row {
        std::vector<std::string> cells;
        std::string toolTip;
        bool marked = false;
    };

    bool IsRow(int32 row) const { return row >= 0 && row < CountRows(); }
    bool IsColumn(int32 column) const { return column >= 0 && column < CountColumns(); }
    /// Rebuilds the shown order from the sort column.
    void Resort();
    /// How many rows fit below the header.
    int32 VisibleRows() const;

    std::vector<ViewPeerState::Column> fColumns;
    std::vector<Row> fRows;
    std::vector<int32> fOrder;
    int32 fSelection = -1;
    int32 fSortColumn = -1;
    bool fSortAscending = true;
    int32 fTop = 0;
    int32 fScrollTarget = -1;
    uint32 fScrollRequest = 0;
};
