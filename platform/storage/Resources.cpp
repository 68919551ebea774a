/*
 * Keeps typed, numbered blobs in memory and moves them to and from a section at the tail of a
 * file. SetTo takes its own copy of the file handle, checks what kind of file it is and calls
 * Load, which finds the section through locate_section, validates it and fills fItems. Lookups and
 * edits work on fItems alone; a successful edit sets fDirty, and Sync, also called from Unset, has
 * WriteSection rewrite everything from fContentSize on. fInitStatus gates the work: unless it is
 * B_OK, lookups find nothing and edits return it.
 */
#include <storage/Resources.h>

#include <support/Errors.h>

#include <algorithm>
#include <cstring>
#include <link.h>
#include <new>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace {

// Spelled as single characters so that sizeof is exactly 8 with no terminator added. It holds a
// zero byte, so compare it with memcmp and a length, not as a C string.
constexpr char kMagic[8] = {'K', 'R', 'S', 'R', 'C', '\0', '\x1a', '\n'};
constexpr uint32 kVersion = 1;
// 8 magic bytes, two 4-byte fields and two 8-byte fields: 8 + 4 + 4 + 8 + 8 = 32.
constexpr size_t kTrailerSize = 32;
constexpr size_t kEntrySize = 32;

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: bytes 01 02
// 00 00 give 1 + 2 * 256 = 513.
uint32 get32(const unsigned char* p) {
    return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

uint64 get64(const unsigned char* p) {
    return uint64(get32(p)) | uint64(get32(p + 4)) << 32;
}

void put32(std::string* out, uint32 value) {
    for (int i = 0; i < 4; i++)
        out->push_back(char(value >> (8 * i)));
}

// The narrowing cast keeps the low 32 bits, so the low half goes out first, where get64 looks for
// it.
void put64(std::string* out, uint64 value) {
    put32(out, uint32(value));
    put32(out, uint32(value >> 32));
}

// ReadAt may deliver less than was asked for, so the loop goes on from where it stopped. Reaching
// the end of the file early is an error, which keeps a half-filled buffer from passing as a full
// one.
status_t read_fully(BFile* file, off_t position, void* buffer, size_t size) {
    char* p = static_cast<char*>(buffer);
    while (size > 0) {
        ssize_t got = file->ReadAt(position, p, size);
        if (got < 0)
            return status_t(got);
        if (got == 0)
            return B_IO_ERROR;
        p += got;
        position += got;
        size -= size_t(got);
    }
    return B_OK;
}

// The counterpart of read_fully. A write that makes no progress ends the loop with an error
// instead of spinning; bytes written before a failure stay in the file.
status_t write_fully(BFile* file, off_t position, const void* buffer, size_t size) {
    const char* p = static_cast<const char*>(buffer);
    while (size > 0) {
        ssize_t put = file->WriteAt(position, p, size);
        if (put < 0)
            return status_t(put);
        if (put == 0)
            return B_IO_ERROR;
        p += put;
        position += put;
        size -= size_t(put);
    }
    return B_OK;
}

// The fields as found in the file, not yet checked against each other or the file size; Load does
// that before using them.
struct Trailer {
    bool present = false;
    uint32 version = 0;
    uint32 count = 0;
    uint64 sectionSize = 0;
};

/// Reads the trailer, if any, and where the file's own content ends. A trailer whose section could
/// not fit still marks the end of the content at the trailer itself, so that dropping resources
/// never cuts into bytes that are not ours.
status_t locate_section(BFile* file, off_t* fileSize, off_t* contentSize, Trailer* trailer) {
    status_t status = file->GetSize(fileSize);
    if (status != B_OK)
        return status;
    *contentSize = *fileSize;
    *trailer = Trailer();
    // Too short to hold a trailer, and the read position below would be negative.
    if (uint64(*fileSize) < kTrailerSize)
        return B_OK;
    unsigned char raw[kTrailerSize];
    status = read_fully(file, *fileSize - off_t(kTrailerSize), raw, kTrailerSize);
    if (status != B_OK)
        return status;
    // No magic is not an error: the file has no section and its content runs to its very end.
    if (memcmp(raw, kMagic, sizeof(kMagic)) != 0)
        return B_OK;
    trailer->present = true;
    trailer->version = get32(raw + 8);
    trailer->count = get32(raw + 12);
    trailer->sectionSize = get64(raw + 16);
    // In a 1000-byte file room is 968. A sectionSize of 200 puts the end of the content at 768; an
    // impossible 5000 puts it at 968, where the trailer starts.
    uint64 room = uint64(*fileSize) - kTrailerSize;
    *contentSize = off_t(trailer->sectionSize <= room ? room - trailer->sectionSize : room);
    return B_OK;
}

} // namespace

BResources::BResources() = default;

// A constructor cannot return the status, so callers read it from InitCheck.
BResources::BResources(const BFile* file, bool clobber) {
    SetTo(file, clobber);
}

BResources::BResources(const char* path, bool clobber) {
    SetTo(path, clobber);
}

BResources::~BResources() {
    Unset();
}

// Every exit stores its result in fInitStatus. Refusals come after Unset, so whatever the object
// held before is gone even when the new file is turned down.
status_t BResources::SetTo(const BFile* file, bool clobber) {
    // Copied before Unset, which closes fFile: file may be File() itself.
    BFile copy;
    if (file != nullptr)
        copy = *file;
    Unset();
    if (file == nullptr || copy.InitCheck() != B_OK)
        return fInitStatus = B_BAD_VALUE;
    // Tested ahead of the regular-file check, which would report a directory as B_BAD_TYPE.
    if (copy.IsDirectory())
        return fInitStatus = B_IS_A_DIRECTORY;
    // Reading a FIFO, socket or device would block or never end.
    struct stat st;
    if (copy.GetStat(&st) != B_OK || !S_ISREG(st.st_mode))
        return fInitStatus = B_BAD_TYPE;
    if (!copy.IsReadable())
        return fInitStatus = B_NOT_ALLOWED;
    fFile = copy;
    if (fFile.InitCheck() != B_OK)
        return fInitStatus = fFile.InitCheck();
    // Must be set before Load, which consults it when clobber is given.
    fReadOnly = !fFile.IsWritable();
    status_t status = Load(clobber);
    // With fDirty cleared and an error in fInitStatus, a later Unset has nothing to write back.
    if (status != B_OK) {
        fItems.clear();
        fDirty = false;
        fFile.Unset();
        return fInitStatus = status;
    }
    return fInitStatus = B_OK;
}

// If path names the file already held, unwritten changes still reach it before it is read again:
// the final SetTo runs Unset, and so Sync, ahead of Load.
status_t BResources::SetTo(const char* path, bool clobber) {
    if (path == nullptr) {
        Unset();
        return fInitStatus = B_BAD_VALUE;
    }
    // Judged before it is opened: opening a FIFO read-only waits for a writer. A link to one counts as one.
    struct stat st;
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        Unset();
        return fInitStatus = B_BAD_TYPE;
    }
    // A failed read-write open is retried read-only, and the error reported is the one from the
    // second try.
    BFile file(path, B_READ_WRITE);
    if (file.InitCheck() != B_OK)
        file.SetTo(path, B_READ_ONLY);
    if (file.InitCheck() != B_OK) {
        // Unset puts B_NO_INIT in fInitStatus, so the error has to be stored after it.
        Unset();
        return fInitStatus = file.InitCheck();
    }
    return SetTo(&file, clobber);
}

namespace {

// Carries the question and the answer through the void pointer of dl_iterate_phdr; index counts
// the objects visited so far.
struct ImageSearch {
    uintptr_t address;
    int index = 0;
    bool found = false;
    std::string path;
};

// Runs once per loaded object until one holds the address; a nonzero return stops the iteration.
int find_image(struct dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<ImageSearch*>(data);
    int index = search->index++;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        // p_vaddr is relative to the object's load base, which dlpi_addr supplies.
        uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        // Comparing the distance from start avoids computing an end that could wrap. With start
        // 0x1000 and p_memsz 0x200, address 0x11ff is inside and 0x1200 is not.
        if (search->address >= start && search->address - start < segment.p_memsz) {
            search->found = true;
            // The first object is the program itself, reported without a name.
            search->path = index == 0 ? "/proc/self/exe" : (info->dlpi_name ? info->dlpi_name : "");
            return 1;
        }
    }
    return 0;
}

} // namespace

status_t BResources::SetToImage(const void* codeOrDataPointer, bool clobber) {
    ImageSearch search;
    search.address = reinterpret_cast<uintptr_t>(codeOrDataPointer);
    // For a null pointer the search is skipped, found stays false and the call ends in
    // B_BAD_VALUE.
    if (codeOrDataPointer != nullptr)
        dl_iterate_phdr(find_image, &search);
    if (!search.found || search.path.empty()) {
        Unset();
        return fInitStatus = B_BAD_VALUE;
    }
    BFile file(search.path.c_str(), B_READ_ONLY);
    if (file.InitCheck() != B_OK) {
        Unset();
        return fInitStatus = file.InitCheck();
    }
    return SetTo(&file, clobber);
}

// Sync needs the file, the items and fInitStatus as they are, so it runs before anything is
// cleared. Unset returns nothing; a caller who needs the result of the write calls Sync first.
void BResources::Unset() {
    if (fInitStatus == B_OK && fDirty && !fReadOnly)
        Sync();
    fItems.clear();
    fDirty = false;
    fReadOnly = true;
    fContentSize = 0;
    fFile.Unset();
    fInitStatus = B_NO_INIT;
}

status_t BResources::InitCheck() const {
    return fInitStatus;
}

const BFile& BResources::File() const {
    return fFile;
}

// Collects the items in a local list and hands them to fItems only when the whole section has
// passed, so no error return leaves a partial list behind.
status_t BResources::Load(bool clobber) {
    off_t fileSize;
    Trailer trailer;
    status_t status = locate_section(&fFile, &fileSize, &fContentSize, &trailer);
    if (status != B_OK)
        return status;
    if (!trailer.present)
        return B_OK;
    // Comes before the version and size checks, so clobber also drops a section that could not be
    // read. fContentSize is already set, which is all that Sync needs to cut it off.
    if (clobber) {
        // The old section goes at the next Sync; a read-only file keeps it.
        fDirty = !fReadOnly;
        return B_OK;
    }
    if (trailer.version != kVersion)
        return B_MISMATCHED_VALUES;
    uint64 room = uint64(fileSize) - kTrailerSize;
    uint64 size = trailer.sectionSize;
    // The division bounds count by the bytes really there: a section of 100 bytes admits at most 3
    // entries. This also limits the reservations made from count below.
    if (size > room || trailer.count > size / kEntrySize)
        return B_BAD_DATA;

    // At least one byte is requested even for an empty section, and nothrow turns a failed
    // allocation into the null tested next.
    std::unique_ptr<unsigned char[]> section(new (std::nothrow) unsigned char[size ? size : 1]);
    if (!section)
        return B_NO_MEMORY;
    status = read_fully(&fFile, fContentSize, section.get(), size_t(size));
    if (status != B_OK)
        return status;

    // The payload starts here, so no name or data range may reach back into the index.
    uint64 indexEnd = uint64(trailer.count) * kEntrySize;
    // Each range must lie in the payload; the ranges are checked for overlap once all are known.
    auto in_payload = [&](uint64 offset, uint64 length) {
        // With indexEnd 64 and size 100, offset 90 takes a length of 10 but not 11. The
        // subtraction cannot wrap because offset <= size is tested first. An empty range at offset
        // 100 passes, as an empty last resource needs.
        return offset >= indexEnd && offset <= size && length <= size - offset;
    };
    std::vector<std::pair<uint64, uint64>> ranges;
    std::set<std::pair<type_code, int32>> seen;
    std::vector<std::unique_ptr<Item>> items;
    try {
        ranges.reserve(size_t(trailer.count) * 2);
        items.reserve(trailer.count);
        for (uint32 i = 0; i < trailer.count; i++) {
            const unsigned char* entry = section.get() + size_t(i) * kEntrySize;
            type_code type = get32(entry);
            int32 id = int32(get32(entry + 4));
            uint64 nameOffset = get32(entry + 8);
            uint64 nameLength = get32(entry + 12);
            uint64 dataOffset = get64(entry + 16);
            uint64 dataSize = get64(entry + 24);
            if (!in_payload(nameOffset, nameLength) || !in_payload(dataOffset, dataSize))
                return B_BAD_DATA;
            // insert reports false when the pair is already there; Find by id relies on there
            // being one match at most.
            if (!seen.insert({type, id}).second)
                return B_BAD_DATA;
            const char* name = reinterpret_cast<const char*>(section.get() + nameOffset);
            // Names are handed out as C strings, so an embedded NUL would make the visible name
            // shorter than the stored one.
            if (memchr(name, '\0', size_t(nameLength)) != nullptr)
                return B_BAD_DATA;
            // Empty ranges are left out: they cover no bytes, yet one placed inside another range
            // would fail the neighbour test below.
            if (nameLength > 0)
                ranges.emplace_back(nameOffset, nameLength);
            if (dataSize > 0)
                ranges.emplace_back(dataOffset, dataSize);

            auto item = std::make_unique<Item>();
            item->type = type;
            item->id = id;
            item->name.assign(name, size_t(nameLength));
            item->size = size_t(dataSize);
            // The extra byte holds the closing zero and gives even an empty resource an address of
            // its own, by which RemoveResource can find it.
            item->data.reset(new char[item->size + 1]);
            memcpy(item->data.get(), section.get() + dataOffset, item->size);
            item->data[item->size] = '\0';
            items.push_back(std::move(item));
        }
        // Once sorted by offset, comparing neighbours is enough. After {64, 10} a range at 70 is
        // refused because 70 < 74, while one at 74 is accepted.
        std::sort(ranges.begin(), ranges.end());
        for (size_t i = 1; i < ranges.size(); i++) {
            if (ranges[i].first < ranges[i - 1].first + ranges[i - 1].second)
                return B_BAD_DATA;
        }
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    fItems = std::move(items);
    return B_OK;
}

BResources::Item* BResources::Find(type_code type, int32 id) {
    for (auto& item : fItems) {
        if (item->type == type && item->id == id)
            return item.get();
    }
    return nullptr;
}

// Unnamed resources are stored with an empty name; refusing an empty search keeps them from
// matching.
BResources::Item* BResources::Find(type_code type, const char* name) {
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    for (auto& item : fItems) {
        if (item->type == type && item->name == name)
            return item.get();
    }
    return nullptr;
}

// An init error wins over the read-only test, so an object without a file reports why it has none.
status_t BResources::CheckWritable() const {
    if (fInitStatus != B_OK)
        return fInitStatus;
    return fReadOnly ? status_t(B_NOT_ALLOWED) : status_t(B_OK);
}

// When nothing is found *outSize is left untouched. An empty resource still gives a non-null
// pointer, so null means absent and not empty.
const void* BResources::LoadResource(type_code type, int32 id, size_t* outSize) {
    Item* item = fInitStatus == B_OK ? Find(type, id) : nullptr;
    if (item == nullptr)
        return nullptr;
    if (outSize != nullptr)
        *outSize = item->size;
    return item->data.get();
}

const void* BResources::LoadResource(type_code type, const char* name, size_t* outSize) {
    Item* item = fInitStatus == B_OK ? Find(type, name) : nullptr;
    if (item == nullptr)
        return nullptr;
    if (outSize != nullptr)
        *outSize = item->size;
    return item->data.get();
}

// The new item is complete before the list changes, so running out of memory leaves the old
// resource in place. It also lets data or name point into the very resource being replaced.
status_t BResources::AddResource(type_code type, int32 id, const void* data, size_t length,
                                 const char* name) {
    status_t status = CheckWritable();
    if (status != B_OK)
        return status;
    if (data == nullptr && length > 0)
        return B_BAD_VALUE;
    size_t nameLength = name != nullptr ? strlen(name) : 0;
    // The index stores name lengths in 32 bits.
    if (nameLength > UINT32_MAX)
        return B_BAD_VALUE;
    try {
        auto item = std::make_unique<Item>();
        item->type = type;
        item->id = id;
        item->name.assign(name != nullptr ? name : "", nameLength);
        item->size = length;
        item->data.reset(new char[length + 1]);
        if (length > 0)
            memcpy(item->data.get(), data, length);
        item->data[length] = '\0';
        auto old = std::find_if(fItems.begin(), fItems.end(), [&](const auto& existing) {
            return existing->type == type && existing->id == id;
        });
        // Replacing frees the old bytes, so pointers LoadResource gave out for them are dead; the
        // position in the list stays the same.
        if (old != fItems.end())
            *old = std::move(item);
        else
            fItems.push_back(std::move(item));
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    fDirty = true;
    return B_OK;
}

bool BResources::HasResource(type_code type, int32 id) {
    return fInitStatus == B_OK && Find(type, id) != nullptr;
}

bool BResources::HasResource(type_code type, const char* name) {
    return fInitStatus == B_OK && Find(type, name) != nullptr;
}

// Positions follow list order: a replaced resource keeps its place, and a removal moves each later
// one down by one.
bool BResources::GetResourceInfo(int32 byIndex, type_code* typeFound, int32* idFound, const char** nameFound,
                                 size_t* lengthFound) {
    if (fInitStatus != B_OK || byIndex < 0 || size_t(byIndex) >= fItems.size())
        return false;
    const Item& item = *fItems[size_t(byIndex)];
    if (typeFound != nullptr)
        *typeFound = item.type;
    if (idFound != nullptr)
        *idFound = item.id;
    if (nameFound != nullptr)
        *nameFound = item.name.c_str();
    if (lengthFound != nullptr)
        *lengthFound = item.size;
    return true;
}

bool BResources::GetResourceInfo(type_code byType, int32 andIndex, int32* idFound, const char** nameFound,
                                 size_t* lengthFound) {
    if (fInitStatus != B_OK || andIndex < 0)
        return false;
    int32 index = 0;
    for (const auto& item : fItems) {
        if (item->type != byType)
            continue;
        // Only items of the wanted type are counted. With types A, B, A, index 1 of type A is the
        // third item.
        if (index++ == andIndex) {
            if (idFound != nullptr)
                *idFound = item->id;
            if (nameFound != nullptr)
                *nameFound = item->name.c_str();
            if (lengthFound != nullptr)
                *lengthFound = item->size;
            return true;
        }
    }
    return false;
}

// Differs from the overload above only in lacking idFound: with that argument the number is a
// position, without it an id.
bool BResources::GetResourceInfo(type_code byType, int32 andId, const char** nameFound, size_t* lengthFound) {
    Item* item = fInitStatus == B_OK ? Find(byType, andId) : nullptr;
    if (item == nullptr)
        return false;
    if (nameFound != nullptr)
        *nameFound = item->name.c_str();
    if (lengthFound != nullptr)
        *lengthFound = item->size;
    return true;
}

bool BResources::GetResourceInfo(type_code byType, const char* andName, int32* idFound, size_t* lengthFound) {
    Item* item = fInitStatus == B_OK ? Find(byType, andName) : nullptr;
    if (item == nullptr)
        return false;
    if (idFound != nullptr)
        *idFound = item->id;
    if (lengthFound != nullptr)
        *lengthFound = item->size;
    return true;
}

status_t BResources::RemoveResource(type_code type, int32 id) {
    status_t status = CheckWritable();
    if (status != B_OK)
        return status;
    auto it = std::find_if(fItems.begin(), fItems.end(),
                           [&](const auto& item) { return item->type == type && item->id == id; });
    if (it == fItems.end())
        return B_BAD_VALUE;
    fItems.erase(it);
    fDirty = true;
    return B_OK;
}

// Compares addresses and never reads through resource, which must be the exact start of the bytes
// and not a place inside them.
status_t BResources::RemoveResource(const void* resource) {
    status_t status = CheckWritable();
    if (status != B_OK)
        return status;
    auto it = std::find_if(fItems.begin(), fItems.end(),
                           [&](const auto& item) { return item->data.get() == resource; });
    if (resource == nullptr || it == fItems.end())
        return B_BAD_VALUE;
    fItems.erase(it);
    fDirty = true;
    return B_OK;
}

// Builds the whole section in memory before touching the file, so a failure while building leaves
// the file as it was.
status_t BResources::WriteSection(BFile* file, off_t contentSize,
                                  const std::vector<std::unique_ptr<Item>>& items) {
    // No empty section is written: cutting the file at contentSize removes index, payload and
    // trailer together.
    if (items.empty())
        return file->SetSize(contentSize);
    if (items.size() > UINT32_MAX)
        return B_BAD_VALUE;
    std::string section;
    try {
        uint64 indexSize = uint64(items.size()) * kEntrySize;
        uint64 payload = 0;
        for (const auto& item : items)
            payload += item->name.size() + item->size;
        section.reserve(size_t(indexSize + payload + kTrailerSize));
        // Offsets count from the start of the index. Two items with names of 3 and 0 bytes and
        // data of 10 and 5 have a 64-byte index: the first name is at 64 and its data at 67, the
        // second name and data both at 77, and the payload ends at 82.
        uint64 offset = indexSize;
        for (const auto& item : items) {
            // Name offsets are 32-bit: a name placed beyond 4 GiB cannot be described.
            if (offset > UINT32_MAX)
                return B_BAD_VALUE;
            put32(&section, item->type);
            put32(&section, uint32(item->id));
            put32(&section, uint32(offset));
            put32(&section, uint32(item->name.size()));
            offset += item->name.size();
            put64(&section, offset);
            put64(&section, item->size);
            offset += item->size;
        }
        // Must append in the same order in which the loop above assigned offsets, name before
        // data.
        for (const auto& item : items) {
            section.append(item->name);
            section.append(item->data.get(), item->size);
        }
        // Taken before the trailer is added, since it counts index and payload only: 82 in the
        // example above, for 114 bytes written.
        uint64 sectionSize = section.size();
        section.append(kMagic, sizeof(kMagic));
        put32(&section, kVersion);
        put32(&section, uint32(items.size()));
        put64(&section, sectionSize);
        put64(&section, 0);
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    // The old trailer goes first: a write that fails halfway then leaves a file without resources,
    // never an old trailer describing new bytes.
    status_t status = file->SetSize(contentSize);
    if (status != B_OK)
        return status;
    return write_fully(file, contentSize, section.data(), section.size());
}

// On failure fDirty stays set, so a later Sync or Unset tries again.
status_t BResources::Sync() {
    status_t status = CheckWritable();
    if (status != B_OK)
        return status;
    if (!fDirty)
        return B_OK;
    status = WriteSection(&fFile, fContentSize, fItems);
    if (status == B_OK)
        fDirty = false;
    return status;
}

// Does not ask CheckWritable, so resources read from a read-only file can be written into another
// one. Unwritten changes go to the new file only; the old one is not updated.
status_t BResources::WriteTo(BFile* file) {
    if (fInitStatus != B_OK)
        return fInitStatus;
    if (file == nullptr || file->InitCheck() != B_OK)
        return B_BAD_VALUE;
    // Reading is needed too, to find where the target's own content ends.
    if (!file->IsReadable() || !file->IsWritable())
        return B_NOT_ALLOWED;
    off_t fileSize, contentSize;
    Trailer trailer;
    status_t status = locate_section(file, &fileSize, &contentSize, &trailer);
    if (status != B_OK)
        return status;
    if (fFile == *file) {
        // The same file: its content ends where ours does.
        contentSize = fContentSize;
    }
    status = WriteSection(file, contentSize, fItems);
    if (status != B_OK)
        return status;
    // The object moves to the new file only after a complete write; until then it keeps its old
    // file and its pending changes.
    fFile = *file;
    fContentSize = contentSize;
    fReadOnly = false;
    fDirty = false;
    return B_OK;
}
