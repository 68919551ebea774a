/*
 * Keeps untyped pointers in order in one realloc'd array. Insertions call Resize for room before
 * shifting items; removals close the gap first and then call Resize to give blocks back. Resize
 * changes the capacity alone and leaves fCount to its callers. The list does not own what its
 * pointers refer to, so removing or emptying frees no items.
 */
#include <support/List.h>

#include <cstdlib>
#include <cstring>
#include <limits>

BList::BList(int32 itemsPerBlock) : fBlockSize(itemsPerBlock > 0 ? itemsPerBlock : 1) {}

// The default member values give an empty list without storage, which the assignment then fills.
BList::BList(const BList& other) : fBlockSize(other.fBlockSize) {
    *this = other;
}

BList::~BList() {
    free(fItems);
}

BList& BList::operator=(const BList& other) {
    if (&other == this)
        return *this;
    fBlockSize = other.fBlockSize;
    // If storage cannot be had, the list keeps its old items.
    if (Resize(other.fCount)) {
        if (other.fCount > 0)
            memcpy(fItems, other.fItems, size_t(other.fCount) * sizeof(void*));
        fCount = other.fCount;
    }
    return *this;
}

bool BList::Resize(int32 count) {
    if (count < 0)
        return false;
    // Counts blocks rounding up, at least one: 21 items in blocks of 20 give a capacity of 40. The
    // 64-bit sums cannot overflow near the int32 limit.
    int64 blocks = (int64(count) + fBlockSize - 1) / fBlockSize;
    if (blocks == 0)
        blocks = 1;
    int64 capacity = blocks * fBlockSize;
    if (capacity > std::numeric_limits<int32>::max())
        return false;
    // Shrink only when a whole block would be free, so a list hovering at a block edge does not thrash.
    if (capacity == fCapacity || (capacity < fCapacity && fCapacity - capacity < fBlockSize))
        return true;
    void** items = static_cast<void**>(realloc(fItems, size_t(capacity) * sizeof(void*)));
    // A failed shrink does no harm, since the larger old storage still holds the items; only a
    // failed growth is reported.
    if (items == nullptr)
        return capacity < fCapacity;
    fItems = items;
    fCapacity = int32(capacity);
    return true;
}

bool BList::AddItem(void* item) {
    return AddItem(item, fCount);
}

bool BList::AddItem(void* item, int32 index) {
    if (index < 0 || index > fCount || fCount == std::numeric_limits<int32>::max())
        return false;
    if (fCount + 1 > fCapacity && !Resize(fCount + 1))
        return false;
    // With index 1 in a, b, c, the last two move up a slot; an index equal to fCount moves nothing
    // and appends.
    memmove(fItems + index + 1, fItems + index, size_t(fCount - index) * sizeof(void*));
    fItems[index] = item;
    fCount++;
    return true;
}

bool BList::AddList(const BList* list) {
    return list != nullptr && AddList(list, fCount);
}

bool BList::AddList(const BList* list, int32 index) {
    if (list == nullptr || index < 0 || index > fCount)
        return false;
    // Shifting would disturb the source before it is read, so a copy is inserted: a, b into itself
    // at 1 gives a, a, b, b.
    if (list == this) {
        BList copy(*this);
        return AddList(&copy, index);
    }
    int32 added = list->fCount;
    if (added == 0)
        return true;
    if (int64(fCount) + added > std::numeric_limits<int32>::max() || !Resize(fCount + added))
        return false;
    memmove(fItems + index + added, fItems + index, size_t(fCount - index) * sizeof(void*));
    memcpy(fItems + index, list->fItems, size_t(added) * sizeof(void*));
    fCount += added;
    return true;
}

bool BList::RemoveItem(void* item) {
    // Only the first match goes; duplicates stay.
    int32 index = IndexOf(item);
    if (index < 0)
        return false;
    RemoveItem(index);
    return true;
}

void* BList::RemoveItem(int32 index) {
    if (index < 0 || index >= fCount)
        return nullptr;
    void* item = fItems[index];
    RemoveItems(index, 1);
    return item;
}

bool BList::RemoveItems(int32 index, int32 count) {
    if (index < 0 || index >= fCount || count < 0)
        return false;
    // Subtracting avoids an overflow of index + count; index 3 of 5 items with a count of 10
    // removes 2.
    if (count > fCount - index)
        count = fCount - index;
    memmove(fItems + index, fItems + index + count, size_t(fCount - index - count) * sizeof(void*));
    fCount -= count;
    Resize(fCount);
    return true;
}

bool BList::ReplaceItem(int32 index, void* item) {
    if (index < 0 || index >= fCount)
        return false;
    fItems[index] = item;
    return true;
}

void BList::MakeEmpty() {
    fCount = 0;
    Resize(0);
}

bool BList::SwapItems(int32 indexA, int32 indexB) {
    if (indexA < 0 || indexA >= fCount || indexB < 0 || indexB >= fCount)
        return false;
    void* item = fItems[indexA];
    fItems[indexA] = fItems[indexB];
    fItems[indexB] = item;
    return true;
}

bool BList::MoveItem(int32 fromIndex, int32 toIndex) {
    if (fromIndex < 0 || fromIndex >= fCount || toIndex < 0 || toIndex >= fCount)
        return false;
    // toIndex is where the item ends up: moving 0 to 2 in a, b, c, d gives b, c, a, d.
    void* item = fItems[fromIndex];
    if (fromIndex < toIndex)
        memmove(fItems + fromIndex, fItems + fromIndex + 1, size_t(toIndex - fromIndex) * sizeof(void*));
    else
        memmove(fItems + toIndex + 1, fItems + toIndex, size_t(fromIndex - toIndex) * sizeof(void*));
    fItems[toIndex] = item;
    return true;
}

// compare receives the addresses of two slots, not the stored pointers, and must dereference them
// once. qsort does not promise to keep equal items in order.
void BList::SortItems(int (*compare)(const void*, const void*)) {
    if (compare != nullptr && fCount > 1)
        qsort(fItems, size_t(fCount), sizeof(void*), compare);
}

// A null result may also be a stored null pointer.
void* BList::ItemAt(int32 index) const {
    if (index < 0 || index >= fCount)
        return nullptr;
    return fItems[index];
}

void* BList::FirstItem() const {
    return fCount > 0 ? fItems[0] : nullptr;
}

void* BList::LastItem() const {
    return fCount > 0 ? fItems[fCount - 1] : nullptr;
}

bool BList::HasItem(void* item) const {
    return IndexOf(item) >= 0;
}

int32 BList::IndexOf(void* item) const {
    for (int32 i = 0; i < fCount; i++)
        if (fItems[i] == item)
            return i;
    return -1;
}

// If func removes the current item, the next one slides into its slot and is skipped.
void BList::DoForEach(bool (*func)(void*)) {
    if (func == nullptr)
        return;
    for (int32 i = 0; i < fCount; i++)
        if (func(fItems[i]))
            break;
}

void BList::DoForEach(bool (*func)(void*, void*), void* arg) {
    if (func == nullptr)
        return;
    for (int32 i = 0; i < fCount; i++)
        if (func(fItems[i], arg))
            break;
}
