#pragma once
// One field of a BMessage; private to the platform library (Message.cpp and MessageFlattening.cpp).

#include <app/message_format.h>
#include <support/SupportDefs.h>

#include <cstring>
#include <string>
#include <vector>

// One field: its values in one contiguous store. Fixed-size values sit back to back; variable-size
// values too, with ends[i] the end offset of value i.
struct MessageField {
    std::string name;
    type_code type = 0;
    bool fixedSize = true;
    size_t itemSize = 0;
    uint32 count = 0;
    std::vector<char> data;
    std::vector<size_t> ends;

    // Never NULL, also for an empty value, so that callers may hand it to memcpy.
    const char* Item(uint32 index, size_t* size) const {
        static const char kEmpty[1] = {0};
        if (data.empty()) {
            *size = 0;
            return kEmpty;
        }
        if (fixedSize) {
            *size = itemSize;
            return data.data() + index * itemSize;
        }
        size_t start = index == 0 ? 0 : ends[index - 1];
        *size = ends[index] - start;
        return data.data() + start;
    }

    void Append(const void* bytes, size_t size) {
        data.insert(data.end(), static_cast<const char*>(bytes), static_cast<const char*>(bytes) + size);
        if (!fixedSize)
            ends.push_back(data.size());
        count++;
    }

    void Replace(uint32 index, const void* bytes, size_t size) {
        size_t oldSize;
        Item(index, &oldSize);
        size_t start = fixedSize ? index * itemSize : (index == 0 ? 0 : ends[index - 1]);
        if (size == oldSize) {
            if (size > 0)
                memcpy(data.data() + start, bytes, size);
            return;
        }
        data.erase(data.begin() + start, data.begin() + start + oldSize);
        data.insert(data.begin() + start, static_cast<const char*>(bytes),
                    static_cast<const char*>(bytes) + size);
        for (uint32 i = index; i < count; i++)
            ends[i] = ends[i] - oldSize + size;
    }

    void Remove(uint32 index) {
        size_t size;
        Item(index, &size);
        size_t start = fixedSize ? index * itemSize : (index == 0 ? 0 : ends[index - 1]);
        data.erase(data.begin() + start, data.begin() + start + size);
        if (!fixedSize) {
            ends.erase(ends.begin() + index);
            for (uint32 i = index; i < ends.size(); i++)
                ends[i] -= size;
        }
        count--;
    }

    size_t FlattenedSize() const {
        size_t size = message_format::kFieldHeaderSize + name.size() + data.size();
        return size + (fixedSize ? 4 : 4 * size_t(count));
    }

    bool operator==(const MessageField& other) const {
        return name == other.name && type == other.type && fixedSize == other.fixedSize &&
               itemSize == other.itemSize && count == other.count && data == other.data && ends == other.ends;
    }
};
