/*
 * Checks a growable list of untyped pointers: its storage policy, its editing and lookup by index
 * and by value, and its iteration. The items are small integers turned into pointers, so a test
 * can tell them apart without allocating anything. The editing test is one long sequence in which
 * each step depends on the order the previous one left.
 */
#include <support/List.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The result only carries a number and must not be dereferenced. Zero gives a null pointer, which
// is also what ItemAt returns for a bad index.
void* item(intptr_t n) {
    return reinterpret_cast<void*>(n);
}

} // namespace

TEST(BList, StorageGrowsAndShrinksInWholeBlocks) {
    BList list(4);
    EXPECT_EQ(list.BlockSize(), 4);
    for (intptr_t n = 1; n <= 9; n++) {
        ASSERT_TRUE(list.AddItem(item(n)));
        EXPECT_EQ(list.Capacity() % 4, 0);
        EXPECT_GE(list.Capacity(), list.CountItems());
        EXPECT_LT(list.Capacity() - list.CountItems(), 4) << "no more than one block spare";
    }
    EXPECT_EQ(list.Capacity(), 12);
    // Items 7, 8 and 9 remain, so one block of four is enough and the capacity falls from 12 to 4.
    ASSERT_TRUE(list.RemoveItems(0, 6));
    EXPECT_EQ(list.CountItems(), 3);
    EXPECT_EQ(list.Capacity(), 4);
    EXPECT_EQ(list.ItemAt(0), item(7));

    EXPECT_EQ(BList(0).BlockSize(), 1) << "a block holds at least one item";
}

TEST(BList, KeepsOrderThroughEdits) {
    BList list(2);
    for (intptr_t n = 1; n <= 5; n++)
        list.AddItem(item(n));
    EXPECT_TRUE(list.AddItem(item(0), 0));
    // The list holds six items here, so index 6 equals the count and appends. With seven items,
    // index 8 on the next line leaves a hole and is refused.
    EXPECT_TRUE(list.AddItem(item(6), 6));
    EXPECT_FALSE(list.AddItem(item(9), 8));
    EXPECT_FALSE(list.AddItem(item(9), -1));
    // 0 1 2 3 4 5 6
    EXPECT_TRUE(list.MoveItem(0, 6));              // 1 2 3 4 5 6 0
    EXPECT_TRUE(list.SwapItems(0, 1));             // 2 1 3 4 5 6 0
    // The cast selects removal by index, which returns the removed item. Removal by pointer
    // returns whether the item was found.
    EXPECT_EQ(list.RemoveItem(int32(2)), item(3)); // 2 1 4 5 6 0
    EXPECT_TRUE(list.RemoveItem(item(5)));         // 2 1 4 6 0
    EXPECT_FALSE(list.RemoveItem(item(42)));
    EXPECT_TRUE(list.ReplaceItem(4, item(8))); // 2 1 4 6 8

    const intptr_t expected[] = {2, 1, 4, 6, 8};
    ASSERT_EQ(list.CountItems(), 5);
    for (int32 i = 0; i < 5; i++)
        EXPECT_EQ(list.ItemAt(i), item(expected[i])) << i;
    EXPECT_EQ(list.IndexOf(item(6)), 3);
    EXPECT_EQ(list.FirstItem(), item(2));
    EXPECT_EQ(list.LastItem(), item(8));
    EXPECT_EQ(list.ItemAt(5), nullptr);
    EXPECT_EQ(list.ItemAt(-1), nullptr);

    // The comparison gets the addresses of the slots, not the items themselves, so each argument
    // is read through once more.
    list.SortItems([](const void* a, const void* b) {
        intptr_t x = *static_cast<const intptr_t*>(a);
        intptr_t y = *static_cast<const intptr_t*>(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    });
    EXPECT_EQ(list.FirstItem(), item(1));
    EXPECT_EQ(list.LastItem(), item(8));

    BList copy(list);
    // The sorted list 1 2 4 6 8 goes in at index 1 and gives 1 1 2 4 6 8 2 4 6 8, which is why
    // index 6 holds 2.
    EXPECT_TRUE(list.AddList(&list, 1)) << "a list may be added into itself";
    EXPECT_EQ(list.CountItems(), 10);
    EXPECT_EQ(list.ItemAt(1), item(1));
    EXPECT_EQ(list.ItemAt(6), item(2));
    EXPECT_EQ(copy.CountItems(), 5) << "copies are independent";

    list.MakeEmpty();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.FirstItem(), nullptr);
}

TEST(BList, DoForEachStopsWhenTheFunctionSaysSo) {
    BList list;
    for (intptr_t n = 1; n <= 5; n++)
        list.AddItem(item(n));
    intptr_t sum = 0;
    list.DoForEach(
        [](void* value, void* arg) {
            *static_cast<intptr_t*>(arg) += reinterpret_cast<intptr_t>(value);
            // Returning true ends the walk after the current item was added: 1 + 2 + 3 = 6.
            return reinterpret_cast<intptr_t>(value) == 3;
        },
        &sum);
    EXPECT_EQ(sum, 6);
}
