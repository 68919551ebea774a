#include <app/Message.h>
#include <interface/Menu.h>
#include <interface/MenuBar.h>
#include <interface/MenuItem.h>

#include <gtest/gtest.h>

namespace {

TEST(Menu, ItemsBelongToOneMenuAndGoWithIt) {
    // The bar owns its menus through their items, and the menus own theirs: deleting the bar frees
    // everything once (the sanitizer passes see a double or a missing delete).
    auto* bar = new BMenuBar(BRect(0, 0, 99, 19), "menu");
    auto* file = new BMenu("File");
    auto* open = new BMenuItem("Open", new BMessage('open'), 'O');
    EXPECT_TRUE(file->AddItem(open));
    EXPECT_FALSE(file->AddItem(open)) << "an item is in one menu only";
    auto* other = new BMenu("Other");
    EXPECT_FALSE(other->AddItem(open));
    EXPECT_FALSE(file->AddItem(static_cast<BMenuItem*>(nullptr)));
    delete other;

    EXPECT_TRUE(bar->AddItem(file));
    ASSERT_EQ(bar->CountItems(), 1);
    EXPECT_STREQ(bar->ItemAt(0)->Label(), "File");
    EXPECT_EQ(bar->ItemAt(0)->Submenu(), file);
    EXPECT_EQ(file->ItemAt(0), open);
    EXPECT_EQ(open->Menu(), file);
    EXPECT_EQ(open->Shortcut(), 'O');
    EXPECT_EQ(file->ItemAt(1), nullptr);
    EXPECT_EQ(bar->Frame(), BRect(0, 0, 99, 19));
    // It spans the window's width as the window is resized.
    EXPECT_EQ(bar->ResizingMode(), uint32(B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP));
    delete bar;
}

} // namespace
