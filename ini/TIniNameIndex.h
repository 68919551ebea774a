#pragma once
/// TIniNameIndex: the hash from a letter-case-free name to the first item of that name, so that
/// section and key lookups cost O(1) on average instead of a walk with two upper-cased copies per step.
///
/// Open addressing with linear probing over item pointers. An Item answers NameHash() (the
/// ini_name_hash of its name) and IndexName() (the name, NUL-terminated). The index holds at most one
/// item per name; the owner decides which one (the first in document order) and tells the index.

#include <ini/ini_name.h>

#include <cstring>
#include <vector>

template <class Item> class TIniNameIndex {
public:
    /// The indexed item whose name equals name (length bytes, hash as from ini_name_hash), or null.
    Item* Find(const char* name, size_t length, uint32 hash) const {
        if (fCount == 0)
            return nullptr;
        size_t mask = fSlots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Item* item = fSlots[i];
            if (item == nullptr)
                return nullptr;
            if (item->NameHash() == hash) {
                const char* itemName = item->IndexName();
                if (ini_name_equal(itemName, std::strlen(itemName), name, length))
                    return item;
            }
        }
    }

    /// Indexes item unless an item of the same name is indexed already; returns whether it did.
    bool Insert(Item* item) {
        const char* name = item->IndexName();
        if (Find(name, std::strlen(name), item->NameHash()) != nullptr)
            return false;
        if ((fCount + 1) * 4 > fSlots.size() * 3)
            Grow();
        Place(item);
        fCount++;
        return true;
    }

    /// Makes item the indexed one for its name, replacing the one indexed before (if any).
    void Replace(Item* item) {
        const char* name = item->IndexName();
        if (Item* old = Find(name, std::strlen(name), item->NameHash()))
            Remove(old);
        Insert(item);
    }

    /// Drops item from the index; returns false when item itself was not the indexed one.
    bool Remove(Item* item) {
        if (fCount == 0)
            return false;
        size_t mask = fSlots.size() - 1;
        size_t i = item->NameHash() & mask;
        while (fSlots[i] != item) {
            if (fSlots[i] == nullptr)
                return false;
            i = (i + 1) & mask;
        }
        // Backward-shift deletion keeps every probe chain unbroken without tombstones.
        fSlots[i] = nullptr;
        for (size_t j = (i + 1) & mask; fSlots[j] != nullptr; j = (j + 1) & mask) {
            size_t home = fSlots[j]->NameHash() & mask;
            bool movable = (i <= j) ? (home <= i || home > j) : (home <= i && home > j);
            if (movable) {
                fSlots[i] = fSlots[j];
                fSlots[j] = nullptr;
                i = j;
            }
        }
        fCount--;
        return true;
    }

    void Clear() {
        std::vector<Item*>().swap(fSlots);
        fCount = 0;
    }

private:
    void Place(Item* item) {
        size_t mask = fSlots.size() - 1;
        size_t i = item->NameHash() & mask;
        while (fSlots[i] != nullptr)
            i = (i + 1) & mask;
        fSlots[i] = item;
    }

    void Grow() {
        std::vector<Item*> old;
        old.swap(fSlots);
        fSlots.assign(old.empty() ? 8 : old.size() * 2, nullptr);
        for (Item* item : old) {
            if (item != nullptr)
                Place(item);
        }
    }

    std::vector<Item*> fSlots;
    size_t fCount = 0;
};
