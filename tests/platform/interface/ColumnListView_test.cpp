// The column list view without a desktop: what the program sets, and what a user's actions on the
// widget (the peer events a desktop posts) do to it.

#include <tests/platform/interface/interface_test_support.h>

#include <app/Message.h>
#include <app/Messenger.h>
#include <interface/ColumnListView.h>
#include <interface/Window.h>
#include <interface/WindowPeer.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<int32> shown_order(const BColumnListView& list) {
    std::vector<int32> order;
    for (int32 position = 0; position < list.CountRows(); position++)
        order.push_back(list.RowAt(position));
    return order;
}

BColumnListView* make_list(const std::vector<std::vector<std::string>>& rows) {
    auto* list = new BColumnListView(BRect(0, 0, 399, 99), "list");
    list->AddColumn("#", 30);
    list->AddColumn("Title", 200);
    list->AddColumn("Status", 80, false);
    for (const auto& cells : rows)
        list->AddRow(cells);
    return list;
}

TEST(ColumnListView, RowsCellsAndMarks) {
    std::unique_ptr<BColumnListView> list(make_list({{"1", "Intro", "", "extra"}, {"2"}}));
    ASSERT_EQ(list->CountColumns(), 3);
    EXPECT_STREQ(list->ColumnTitle(1), "Title");
    EXPECT_EQ(list->ColumnTitle(3), nullptr);
    // Cells beyond the columns are dropped, missing ones are empty.
    EXPECT_STREQ(list->CellText(0, 1), "Intro");
    EXPECT_EQ(list->CellText(0, 3), nullptr);
    EXPECT_STREQ(list->CellText(1, 2), "");
    list->SetRow(1, {"2", "Second"});
    EXPECT_STREQ(list->CellText(1, 1), "Second");
    list->SetCell(1, 2, "cannot be read");
    list->SetRowToolTip(1, "bad.zip: damaged");
    list->SetRowMarked(0, true);
    EXPECT_STREQ(list->CellText(1, 2), "cannot be read");
    EXPECT_STREQ(list->RowToolTip(1), "bad.zip: damaged");
    EXPECT_TRUE(list->IsRowMarked(0));
    EXPECT_FALSE(list->IsRowMarked(1));
    EXPECT_FALSE(list->IsRowMarked(5));

    // Removing a row before the selection moves the selection with its row.
    list->AddRow({"3", "Outro"});
    list->Select(2);
    EXPECT_TRUE(list->RemoveRow(0));
    EXPECT_EQ(list->CurrentSelection(), 1);
    EXPECT_STREQ(list->CellText(1, 1), "Outro");
    EXPECT_TRUE(list->RemoveRow(1));
    EXPECT_EQ(list->CurrentSelection(), -1);
    EXPECT_FALSE(list->RemoveRow(7));
    list->Select(9);
    EXPECT_EQ(list->CurrentSelection(), -1);
    list->MakeEmpty();
    EXPECT_EQ(list->CountRows(), 0);
}

TEST(ColumnListView, SortingShowsRowsInOrderAndKeepsTheirIndices) {
    std::unique_ptr<BColumnListView> list(
        make_list({{"10", "beta"}, {"9", "Alpha"}, {"100", "gamma"}, {"9", "alpha"}, {"1:05", "x"}}));
    list->SortBy(0);
    // Numbers compare as numbers: 1:05 < 9 < 10 < 100; equal texts keep their own order.
    EXPECT_EQ(shown_order(*list), (std::vector<int32>{4, 1, 3, 0, 2}));
    list->SortBy(1, false);
    EXPECT_EQ(shown_order(*list), (std::vector<int32>{4, 2, 0, 1, 3}));
    EXPECT_EQ(list->PositionOf(0), 2);
    // The order holds as rows change and arrive.
    list->SetCell(4, 1, "aardvark");
    list->AddRow({"2", "zeta"});
    EXPECT_EQ(shown_order(*list), (std::vector<int32>{5, 2, 0, 1, 3, 4}));
    EXPECT_STREQ(list->CellText(5, 1), "zeta") << "a row's index stays its place in the program's list";

    // A column that is not sortable, or none: the rows' own order.
    list->SortBy(2);
    EXPECT_EQ(list->SortColumn(), -1);
    EXPECT_EQ(shown_order(*list), (std::vector<int32>{0, 1, 2, 3, 4, 5}));
}

TEST(ColumnListView, ScrollingBringsARowIntoSight) {
    std::unique_ptr<BColumnListView> list(make_list({}));
    for (int i = 0; i < 200; i++)
        list->AddRow({std::to_string(i + 1)});
    const int32 fit = int32((list->Bounds().Height() + 1 - list->RowHeight()) / list->RowHeight());
    ASSERT_GT(fit, 1);
    EXPECT_TRUE(list->IsRowVisible(0));
    EXPECT_FALSE(list->IsRowVisible(fit));
    list->ScrollToRow(199);
    EXPECT_TRUE(list->IsRowVisible(199));
    EXPECT_TRUE(list->IsRowVisible(200 - fit));
    EXPECT_FALSE(list->IsRowVisible(199 - fit));
    EXPECT_EQ(list->TopPosition(), 200 - fit);
    // Back up: the least scrolling that shows the row puts it at the top.
    list->ScrollToRow(3);
    EXPECT_EQ(list->TopPosition(), 3);
    // Sorted the other way, row 0 is shown last.
    list->SortBy(0, false);
    list->ScrollToRow(0);
    EXPECT_EQ(list->TopPosition(), 200 - fit);
    // A taller view shows more rows, above the last one; fewer rows pull the scroll position back.
    list->ResizeBy(0, list->RowHeight() * 10);
    EXPECT_EQ(list->TopPosition(), 200 - fit - 10);
    EXPECT_TRUE(list->IsRowVisible(list->RowAt(200 - fit - 10)));
    while (list->CountRows() > 3)
        list->RemoveRow(list->CountRows() - 1);
    EXPECT_EQ(list->TopPosition(), 0);
}

TEST(ColumnListView, UserActionsArriveThroughTheWindow) {
    RecordingLooper* target = new RecordingLooper();
    target->Run();
    BWindow* window = new BWindow(BRect(0, 0, 399, 199), "w", B_TITLED_WINDOW, 0);
    BColumnListView* list = make_list({{"1", "b"}, {"2", "a"}, {"3", "c"}});
    list->SetInvocationMessage(new BMessage('play'));
    list->SetTarget(BMessenger(target));
    window->AddChild(list);
    window->Show();

    // What a desktop posts when the user works the widget.
    auto user = [&](const char* what, int32 number) {
        BMessage event(kMsgViewPeerEvent);
        event.AddPointer("view", list);
        event.AddInt32(what, number);
        BMessage reply;
        BMessenger(window).SendMessage(&event, &reply);
    };
    user("sort", 1);
    user("invoke", 2);
    user("invoke", 9);
    std::vector<BMessage> got = target->Settle();
    ASSERT_EQ(got.size(), 1u) << "only a row that exists is invoked";
    EXPECT_EQ(got[0].what, uint32('play'));
    int32 index = -1;
    EXPECT_EQ(got[0].FindInt32("index", &index), B_OK);
    EXPECT_EQ(index, 2);

    window->Lock();
    EXPECT_EQ(list->CurrentSelection(), 2);
    EXPECT_EQ(list->SortColumn(), 1);
    EXPECT_TRUE(list->IsSortAscending());
    EXPECT_EQ(shown_order(*list), (std::vector<int32>{1, 0, 2}));
    window->Unlock();

    // A second click on the same header turns the order round; an unsortable header does nothing.
    user("sort", 1);
    user("sort", 2);
    user("selection", 0);
    BMessage resized(kMsgViewPeerEvent);
    resized.AddPointer("view", list);
    resized.AddInt32("column", 1);
    resized.AddFloat("width", 240);
    BMessage reply;
    BMessenger(window).SendMessage(&resized, &reply);
    window->Lock();
    EXPECT_EQ(list->SortColumn(), 1);
    EXPECT_FALSE(list->IsSortAscending());
    EXPECT_EQ(shown_order(*list), (std::vector<int32>{2, 0, 1}));
    EXPECT_EQ(list->CurrentSelection(), 0);
    EXPECT_FLOAT_EQ(list->ColumnWidth(1), 240);
    window->Quit();
    target->Lock();
    target->Quit();
}

} // namespace
