#pragma once
/// BList: an ordered list of untyped pointers whose storage grows and shrinks in whole blocks.

#include <support/SupportDefs.h>

class BList {
public:
    /// itemsPerBlock is the growth step of the storage, in items (at least 1).
    explicit BList(int32 itemsPerBlock = 20);
    BList(const BList& other);
    ~BList();
    BList& operator=(const BList& other);

    bool AddItem(void* item);
    bool AddItem(void* item, int32 index);
    bool AddList(const BList* list);
    bool AddList(const BList* list, int32 index);

    bool RemoveItem(void* item);
    void* RemoveItem(int32 index);
    bool RemoveItems(int32 index, int32 count);
    bool ReplaceItem(int32 index, void* item);
    void MakeEmpty();

    bool SwapItems(int32 indexA, int32 indexB);
    bool MoveItem(int32 fromIndex, int32 toIndex);
    void SortItems(int (*compare)(const void*, const void*));

    void* ItemAt(int32 index) const;
    void* ItemAtFast(int32 index) const { return fItems[index]; }
    void* FirstItem() const;
    void* LastItem() const;
    void* Items() const { return fItems; }

    bool HasItem(void* item) const;
    int32 IndexOf(void* item) const;
    int32 CountItems() const { return fCount; }
    bool IsEmpty() const { return fCount == 0; }

    /// Calls func for every item in order until it returns true.
    void DoForEach(bool (*func)(void* item));
    void DoForEach(bool (*func)(void* item, void* arg), void* arg);

    /// Capacity of the storage, always a whole number of blocks.
    int32 Capacity() const { return fCapacity; }
    int32 BlockSize() const { return fBlockSize; }

private:
    bool Resize(int32 count);

    void** fItems = nullptr;
    int32 fCount = 0;
    int32 fCapacity = 0;
    int32 fBlockSize;
};
