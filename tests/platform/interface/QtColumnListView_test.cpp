// The column list view on the Qt desktop, run on Qt's offscreen platform: what a user sees, scrolls,
// sorts, resizes and double-clicks.

#include <tests/platform/interface/interface_test_support.h>
#include <tests/platform/interface/qt_desktop_test_support.h>

#include <app/Message.h>
#include <interface/ColumnListView.h>
#include <interface/Window.h>
#include <interface/qt/desktop_leak_suppressions.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>

namespace {

// Asks `check` on the GUI thread until it holds, for at most five seconds.
bool WaitOnGui(const std::function<bool()>& check) {
    for (int i = 0; i < 500; i++) {
        bool held = false;
        EXPECT_TRUE(run_on_desktop_thread([&] { held = check(); }));
        if (held)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(QtDesktopTest, ListViewScrollsSortsFollowsTheWindowAndPlaysADoubleClickedRow) {
    RecordingLooper* target = new RecordingLooper();
    target->Run();
    BWindow* window = new BWindow(BRect(40, 40, 439, 239), "List", B_TITLED_WINDOW, 0);
    auto* list = new BColumnListView(BRect(0, 0, 399, 199), "playlist");
    list->AddColumn("#", 50);
    list->AddColumn("Title", 200);
    list->AddColumn("Status", 100, false);
    for (int i = 0; i < 200; i++)
        list->AddRow({std::to_string(i + 1), "Track " + std::to_string(200 - i)});
    list->SetRowMarked(5, true);
    list->SetRowToolTip(7, "damaged.zip: not an archive");
    list->SetCell(7, 2, "failed");
    list->SetInvocationMessage(new BMessage('play'));
    list->SetTarget(BMessenger(target));
    window->AddChild(list);
    window->Show();

    QWidget* widget = WaitForTopLevel("window");
    ASSERT_NE(widget, nullptr);
    QTreeWidget* tree = nullptr;
    QStringList titles;
    int rows = 0;
    bool markedBold = false, otherBold = true;
    QString tip, status;
    OnGui([&] {
        tree = widget->findChild<QTreeWidget*>();
        if (tree == nullptr)
            return;
        for (int c = 0; c < tree->columnCount(); c++)
            titles << tree->headerItem()->text(c);
        rows = tree->topLevelItemCount();
        markedBold = tree->topLevelItem(5)->font(1).bold() &&
                     tree->topLevelItem(5)->background(0).style() != Qt::NoBrush;
        otherBold = tree->topLevelItem(6)->font(1).bold() ||
                    tree->topLevelItem(6)->background(0).style() != Qt::NoBrush;
        tip = tree->topLevelItem(7)->toolTip(1);
        status = tree->topLevelItem(7)->text(2);
    });
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(titles, QStringList({"#", "Title", "Status"}));
    EXPECT_EQ(rows, 200);
    EXPECT_TRUE(markedBold);
    EXPECT_FALSE(otherBold);
    EXPECT_EQ(tip, "damaged.zip: not an archive");
    EXPECT_EQ(status, "failed");

    // The program scrolls to the last row: the widget shows it.
    window->Lock();
    list->ScrollToRow(199);
    window->Unlock();
    auto inSight = [tree](int position) {
        QRect rect = tree->visualItemRect(tree->topLevelItem(position));
        return rect.isValid() && tree->viewport()->rect().contains(rect);
    };
    EXPECT_TRUE(WaitOnGui([&] { return inSight(199); }));
    EXPECT_TRUE(WaitOnGui([&] { return !inSight(0); }));

    // A double click on a row invokes it with its index.
    OnGui([&] {
        QRect rect = tree->visualItemRect(tree->topLevelItem(198));
        // As a desktop sends it: a click, then the second press as a double click.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
    });
    std::vector<BMessage> messages = target->WaitFor(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].what, uint32('play'));
    int32 index = -1;
    EXPECT_EQ(messages[0].FindInt32("index", &index), B_OK);
    EXPECT_EQ(index, 198);

    // A click on the Title header sorts by it: "Track 1" (row 199) comes first.
    OnGui([&] {
        QHeaderView* header = tree->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 20, header->height() / 2));
    });
    EXPECT_TRUE(WaitOnGui([&] { return tree->topLevelItem(0)->text(1) == "Track 1"; }));
    window->Lock();
    EXPECT_EQ(list->SortColumn(), 1);
    EXPECT_EQ(list->RowAt(0), 199);
    EXPECT_EQ(list->CurrentSelection(), 198);
    window->Unlock();

    // End and Enter invoke the row shown last, by the sorted order: "Track 200", row 0.
    OnGui([&] {
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_End);
        QTest::keyClick(tree, Qt::Key_Return);
    });
    messages = target->WaitFor(2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].FindInt32("index", &index), B_OK);
    EXPECT_EQ(index, 0);

    // The user makes the window larger: the list, following all sides, takes the new room.
    OnGui([&] { widget->resize(520, 300); });
    EXPECT_TRUE(WaitOnGui([&] { return tree->geometry() == QRect(0, 0, 520, 300); }));
    window->Lock();
    EXPECT_EQ(list->Frame(), BRect(0, 0, 519, 299));
    window->Quit();
    target->Lock();
    target->Quit();
}

} // namespace
