/*
 * Keeps a table of text rows together with their shown order, the selection and the scroll
 * position, and describes it all to the view's peer. fRows stays in the program's order, while
 * fOrder maps shown positions to row indices. Code that adds or removes rows must bring fOrder up
 * to date before UpdatePeer, because GetPeerState indexes fRows through it. User actions come back
 * through PeerEvent, which stores some directly and passes others to Select, Invoke and SortBy.
 */
#include <interface/ColumnListView.h>

#include <app/Message.h>
#include <interface/Window.h>
#include <kernel/OS.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// Orders texts as a reader would: runs of digits by their value ("9" before "10", "3:07" before
// "12:40"), the rest byte by byte without regard to ASCII case. Negative, zero or positive.
int natural_compare(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (std::isdigit(ca) && std::isdigit(cb)) {
            size_t endA = i, endB = j;
            // Leading zeros are skipped, so "007" equals "7". A run of zeros alone ends up empty
            // and therefore sorts before any larger number.
            while (endA < a.size() && a[endA] == '0')
                endA++;
            while (endB < b.size() && b[endB] == '0')
                endB++;
            size_t startA = endA, startB = endB;
            while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA])))
                endA++;
            while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB])))
                endB++;
            // Without leading zeros, the longer run is the larger number.
            if (endA - startA != endB - startB)
                return endA - startA < endB - startB ? -1 : 1;
            // Runs of equal length compare by value when compared as text, so no conversion is
            // needed that a long run could overflow.
            int digits = a.compare(startA, endA - startA, b, startB, endB - startB);
            if (digits != 0)
                return digits;
            i = endA;
            j = endB;
            continue;
        }
        const int la = std::tolower(ca), lb = std::tolower(cb);
        if (la != lb)
            return la < lb ? -1 : 1;
        i++;
        j++;
    }
    // One text has run out without a difference; the one with characters left sorts later, so
    // "Track" comes before "Track 2".
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

} // namespace

BColumnListView::BColumnListView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags) {}

BColumnListView::~BColumnListView() {}

int32 BColumnListView::AddColumn(const char* title, float width, bool sortable) {
    ViewPeerState::Column column;
    column.title = title != nullptr ? title : "";
    column.width = std::max(0.0f, width);
    column.sortable = sortable;
    fColumns.push_back(column);
    // Rows hold exactly one cell per column. CellText and the sort index cells by column number
    // and rely on this.
    for (Row& row : fRows)
        row.cells.resize(fColumns.size());
    UpdatePeer();
    return CountColumns() - 1;
}

int32 BColumnListView::CountColumns() const {
    return int32(fColumns.size());
}

const char* BColumnListView::ColumnTitle(int32 column) const {
    return IsColumn(column) ? fColumns[size_t(column)].title.c_str() : nullptr;
}

void BColumnListView::SetColumnTitle(int32 column, const char* title) {
    if (!IsColumn(column))
        return;
    fColumns[size_t(column)].title = title != nullptr ? title : "";
    UpdatePeer();
}

float BColumnListView::ColumnWidth(int32 column) const {
    return IsColumn(column) ? fColumns[size_t(column)].width : 0;
}

void BColumnListView::SetColumnWidth(int32 column, float width) {
    if (!IsColumn(column))
        return;
    fColumns[size_t(column)].width = std::max(0.0f, width);
    UpdatePeer();
}

int32 BColumnListView::AddRow(const std::vector<std::string>& cells) {
    Row row;
    row.cells = cells;
    row.cells.resize(fColumns.size());
    fRows.push_back(std::move(row));
    Resort();
    UpdatePeer();
    // The row's place in fRows, which is not where a sorted list shows it; PositionOf gives that.
    return CountRows() - 1;
}

bool BColumnListView::RemoveRow(int32 row) {
    if (!IsRow(row))
        return false;
    fRows.erase(fRows.begin() + row);
    // Selection and scroll target are row indices, so they follow the shift. After removing row 2,
    // a selection of 5 becomes 4 and a selection of 2 becomes none.
    if (fSelection == row)
        fSelection = -1;
    else if (fSelection > row)
        fSelection--;
    if (fScrollTarget == row)
        fScrollTarget = -1;
    else if (fScrollTarget > row)
        fScrollTarget--;
    // Needed even when unsorted, since fOrder still has an entry for the old last index.
    Resort();
    UpdatePeer();
    return true;
}

void BColumnListView::MakeEmpty() {
    // Columns and the sort setting stay, so rows added later are sorted as before.
    fRows.clear();
    fOrder.clear();
    fSelection = -1;
    fScrollTarget = -1;
    fTop = 0;
    UpdatePeer();
}

int32 BColumnListView::CountRows() const {
    return int32(fRows.size());
}

const char* BColumnListView::CellText(int32 row, int32 column) const {
    if (!IsRow(row) || !IsColumn(column))
        return nullptr;
    return fRows[size_t(row)].cells[size_t(column)].c_str();
}

void BColumnListView::SetCell(int32 row, int32 column, const char* text) {
    if (!IsRow(row) || !IsColumn(column))
        return;
    fRows[size_t(row)].cells[size_t(column)] = text != nullptr ? text : "";
    // Text in another column cannot move a row, so the sort is skipped.
    if (column == fSortColumn)
        Resort();
    UpdatePeer();
}

void BColumnListView::SetRow(int32 row, const std::vector<std::string>& cells) {
    if (!IsRow(row))
        return;
    std::vector<std::string> texts = cells;
    // Resized before the comparison, so a list that merely leaves out empty trailing cells counts
    // as no change.
    texts.resize(fColumns.size());
    if (fRows[size_t(row)].cells == texts)
        return;
    fRows[size_t(row)].cells = std::move(texts);
    if (fSortColumn >= 0)
        Resort();
    UpdatePeer();
}

void BColumnListView::SetRowToolTip(int32 row, const char* text) {
    std::string tip = text != nullptr ? text : "";
    if (!IsRow(row) || fRows[size_t(row)].toolTip == tip)
        return;
    fRows[size_t(row)].toolTip = std::move(tip);
    UpdatePeer();
}

const char* BColumnListView::RowToolTip(int32 row) const {
    return IsRow(row) ? fRows[size_t(row)].toolTip.c_str() : nullptr;
}

void BColumnListView::SetRowMarked(int32 row, bool marked) {
    if (!IsRow(row) || fRows[size_t(row)].marked == marked)
        return;
    fRows[size_t(row)].marked = marked;
    UpdatePeer();
}

bool BColumnListView::IsRowMarked(int32 row) const {
    return IsRow(row) && fRows[size_t(row)].marked;
}

void BColumnListView::Select(int32 row) {
    int32 selection = IsRow(row) ? row : -1;
    if (selection == fSelection)
        return;
    fSelection = selection;
    UpdatePeer();
}

status_t BColumnListView::Invoke(BMessage* message) {
    if (message == nullptr)
        message = Message();
    if (message == nullptr)
        return B_BAD_VALUE;
    // The fields go into a copy; otherwise the stored message would gather another set at each
    // invocation.
    BMessage copy(*message);
    copy.AddInt32("index", fSelection);
    copy.AddInt64("when", system_time());
    // With two base classes the address can depend on the pointer's type, so a receiver must read
    // it back as BColumnListView*.
    copy.AddPointer("source", static_cast<BColumnListView*>(this));
    return BInvoker::Invoke(&copy);
}

void BColumnListView::SortBy(int32 column, bool ascending) {
    fSortColumn = IsColumn(column) && fColumns[size_t(column)].sortable ? column : -1;
    fSortAscending = ascending;
    Resort();
    UpdatePeer();
}

void BColumnListView::Resort() {
    fOrder.resize(fRows.size());
    // The rows' own order is both the unsorted result and the starting point that decides ties in
    // the stable sort.
    for (size_t i = 0; i < fOrder.size(); i++)
        fOrder[i] = int32(i);
    if (fSortColumn < 0)
        return;
    const size_t column = size_t(fSortColumn);
    const bool ascending = fSortAscending;
    std::stable_sort(fOrder.begin(), fOrder.end(), [&](int32 a, int32 b) {
        int order = natural_compare(fRows[size_t(a)].cells[column], fRows[size_t(b)].cells[column]);
        // Descending turns the test around instead of reversing the result, so rows with equal
        // texts keep their own order either way. Equal texts must give false, as std::stable_sort
        // requires.
        return ascending ? order < 0 : order > 0;
    });
}

int32 BColumnListView::RowAt(int32 position) const {
    if (position < 0 || position >= int32(fOrder.size()))
        return -1;
    return fOrder[size_t(position)];
}

int32 BColumnListView::PositionOf(int32 row) const {
    auto it = std::find(fOrder.begin(), fOrder.end(), row);
    return it != fOrder.end() ? int32(it - fOrder.begin()) : -1;
}

float BColumnListView::RowHeight() const {
    font_height height;
    GetFontHeight(&height);
    // The text and a little air above and below it, on whole pixels.
    return std::ceil(height.ascent + height.descent + height.leading) + 4;
}

int32 BColumnListView::VisibleRows() const {
    // The header is one row high; a row cut at the bottom is not in sight.
    float room = Bounds().Height() + 1 - RowHeight();
    // With Bounds().Height() 209 and rows 20 high, room is 209 + 1 - 20 = 190, so 9 rows fit. A
    // view too small for any still counts as 1.
    return std::max(1, int32(std::floor(room / RowHeight())));
}

int32 BColumnListView::TopPosition() const {
    // fTop may lie past the end after rows go or the view grows, so it is clamped when read. With
    // 30 rows and 9 in sight, the largest result is 21.
    return std::clamp(fTop, 0, std::max(0, CountRows() - VisibleRows()));
}

void BColumnListView::ScrollToRow(int32 row) {
    int32 position = PositionOf(row);
    if (position < 0)
        return;
    // Starting from the clamped position keeps an outdated fTop from distorting the tests below.
    // With 9 rows in sight from position 5, a row at 20 moves the top to 20 - 9 + 1 = 12, which
    // shows it last.
    fTop = TopPosition();
    if (position < fTop)
        fTop = position;
    else if (position >= fTop + VisibleRows())
        fTop = position - VisibleRows() + 1;
    fScrollTarget = row;
    // Counts requests, so asking again for the same row still changes the peer state.
    fScrollRequest++;
    UpdatePeer();
}

bool BColumnListView::IsRowVisible(int32 row) const {
    int32 position = PositionOf(row);
    const int32 top = TopPosition();
    return position >= 0 && position >= top && position < top + VisibleRows();
}

void BColumnListView::AttachedToWindow() {
    // Like a control, a list nobody aimed anywhere talks to its window.
    if (!Messenger().IsValid())
        SetTarget(Window());
}

void BColumnListView::GetPeerState(ViewPeerState* state) const {
    BView::GetPeerState(state);
    state->kind = ViewPeerState::kColumnListView;
    state->value = fSelection;
    state->columns = fColumns;
    state->rows.reserve(fOrder.size());
    // Rows go out in shown order, each with its fRows index beside it, so sorting does not change
    // a row's identity.
    for (int32 index : fOrder) {
        const Row& row = fRows[size_t(index)];
        state->rows.push_back(ViewPeerState::Row{index, row.cells, row.toolTip, row.marked});
    }
    state->sortColumn = fSortColumn;
    state->sortAscending = fSortAscending;
    state->scrollTarget = fScrollTarget;
    state->scrollRequest = fScrollRequest;
}

void BColumnListView::PeerEvent(BMessage* event) {
    int32 number;
    // The first field found in this chain decides what the event means; later ones are not looked
    // at.
    if (event->FindInt32("selection", &number) == B_OK) {
        // The widget shows it already; only the kit's idea follows.
        fSelection = IsRow(number) ? number : -1;
    } else if (event->FindInt32("invoke", &number) == B_OK) {
        // Select would turn a bad index into no selection, and the message would then carry -1.
        if (!IsRow(number))
            return;
        // Must come before Invoke, which takes "index" from fSelection.
        Select(number);
        Invoke();
    } else if (event->FindInt32("sort", &number) == B_OK) {
        if (!IsColumn(number) || !fColumns[size_t(number)].sortable)
            return;
        SortBy(number, number == fSortColumn ? !fSortAscending : true);
    } else if (event->FindInt32("column", &number) == B_OK) {
        float width;
        if (IsColumn(number) && event->FindFloat("width", &width) == B_OK)
            fColumns[size_t(number)].width = std::max(0.0f, width);
    } else if (event->FindInt32("top", &number) == B_OK) {
        // Stored unchecked, since TopPosition clamps it on reading.
        fTop = number;
    }
}
