#pragma once
/// BResources: typed, numbered, optionally named blobs kept in a section at the end of a file.
///
/// Because the section sits at the end and is found through a fixed trailer, resources can be
/// appended to an executable or add-on image (the loader never reads past its own segments), and
/// removing every resource truncates the file back to its original bytes.
///
/// Layout, version 1. Every integer is little-endian; there is no padding.
///
///     [file's own content][index][payload][trailer]
///
///   index:   `count` entries of 32 bytes each, in resource order:
///              uint32 type, int32 id, uint32 nameOffset, uint32 nameLength,
///              uint64 dataOffset, uint64 dataSize
///            Offsets count from the first byte of the index; names carry no NUL.
///   payload: the names and data the index points at (the writer puts each resource's name, then
///            its data, in index order).
///   trailer: 32 bytes, the last bytes of the file:
///              char magic[8] = "KRSRC\0\x1a\n", uint32 version = 1, uint32 count,
///              uint64 sectionSize (bytes of index + payload), uint64 reserved = 0
///
/// Reading treats the section as hostile: the section must fit in the file, the index in the
/// section, every name and data range in the payload, no two ranges may overlap, a (type, id) pair
/// appears once, a name holds no NUL, and the version must be 1. A file that breaks any of these is
/// refused with B_BAD_DATA (B_MISMATCHED_VALUES for another version) instead of being half read.
///
/// A FIFO, socket or device (or a link to one) is refused with B_BAD_TYPE without being read, since a
/// read could wait for ever.
///
/// A readable file without a trailer (an ordinary image, an empty file) simply has no resources:
/// SetTo succeeds, as the platform does for an executable that has none.
///
/// The whole section is read into memory by SetTo, so LoadResource never touches the file again and
/// the memory it returns stays valid until that resource is removed or replaced, or the object is
/// set to another file. One zero byte follows every resource's bytes in memory (not counted in its
/// size), so a text resource written without its terminator still reads as a C string. Reading
/// from several threads at once is safe; changing is not.
///
/// Tools that rewrite an image (strip, objcopy) drop what follows its last section, resources
/// included: append resources after such steps.
///
/// Changes are kept in memory and written by Sync (and by Unset or the destructor when there are
/// unwritten changes); a file opened read-only refuses them with B_NOT_ALLOWED.

#include <storage/File.h>
#include <support/SupportDefs.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class BResources {
public:
    BResources();
    /// SetTo(file, clobber).
    explicit BResources(const BFile* file, bool clobber = false);
    /// SetTo(path, clobber).
    explicit BResources(const char* path, bool clobber = false);
    /// Writes unwritten changes, then closes the file.
    virtual ~BResources();

    BResources(const BResources&) = delete;
    BResources& operator=(const BResources&) = delete;

    /// Reads the resources of a copy of `file` (the caller keeps its own BFile). With clobber, the
    /// existing resources are dropped (and removed from the file at the next Sync) instead of read.
    /// B_BAD_VALUE for a null or unset file, B_NOT_ALLOWED for an unreadable one, B_BAD_DATA for a
    /// damaged section.
    status_t SetTo(const BFile* file, bool clobber = false);
    /// Opens `path` (read-write when possible, else read-only) and reads its resources.
    status_t SetTo(const char* path, bool clobber = false);
    /// The resources of the image (executable or shared object) that contains `address`; the file
    /// is opened read-only. B_BAD_VALUE when no loaded image contains the address.
    status_t SetToImage(const void* codeOrDataPointer, bool clobber = false);
    /// Writes unwritten changes and forgets the file.
    void Unset();
    /// B_OK once set to a file, else the reason (B_NO_INIT before any SetTo).
    status_t InitCheck() const;
    /// The file the resources belong to.
    const BFile& File() const;

    /// The resource's bytes, owned by this object; NULL when there is none. *outSize (may be NULL)
    /// gets its length.
    const void* LoadResource(type_code type, int32 id, size_t* outSize);
    /// As above, found by name (the first resource of that type and name).
    const void* LoadResource(type_code type, const char* name, size_t* outSize);

    /// Adds a resource (a copy of `data`); one of the same type and id is replaced in its place.
    /// B_NOT_ALLOWED for a read-only file, B_BAD_VALUE for a null data pointer with a length.
    status_t AddResource(type_code type, int32 id, const void* data, size_t length,
                         const char* name = nullptr);
    /// Whether a resource of that type and id exists.
    bool HasResource(type_code type, int32 id);
    /// Whether a resource of that type and name exists.
    bool HasResource(type_code type, const char* name);

    /// The byIndex-th resource of all; false past the end. Any output may be NULL. The name points
    /// into this object ("" for an unnamed resource).
    bool GetResourceInfo(int32 byIndex, type_code* typeFound, int32* idFound, const char** nameFound,
                         size_t* lengthFound);
    /// The andIndex-th resource of type byType.
    bool GetResourceInfo(type_code byType, int32 andIndex, int32* idFound, const char** nameFound,
                         size_t* lengthFound);
    /// The resource of type byType and id andId.
    bool GetResourceInfo(type_code byType, int32 andId, const char** nameFound, size_t* lengthFound);
    /// The first resource of type byType named andName.
    bool GetResourceInfo(type_code byType, const char* andName, int32* idFound, size_t* lengthFound);

    /// Removes the resource of that type and id. B_BAD_VALUE when there is none, B_NOT_ALLOWED for a
    /// read-only file.
    status_t RemoveResource(type_code type, int32 id);
    /// Removes the resource whose bytes LoadResource returned.
    status_t RemoveResource(const void* resource);

    /// Writes unwritten changes to the file: the section replaces the old one (or is appended), and
    /// a file left with no resources is cut back to its own content.
    status_t Sync();
    /// Writes these resources into `file` (replacing its own resources, keeping its other content)
    /// and continues with that file.
    status_t WriteTo(BFile* file);

private:
    struct Item {
        type_code type;
        int32 id;
        std::string name;
        /// size + 1 bytes, the last one zero.
        std::unique_ptr<char[]> data;
        size_t size;
    };

    Item* Find(type_code type, int32 id);
    Item* Find(type_code type, const char* name);
    status_t CheckWritable() const;
    status_t Load(bool clobber);
    static status_t WriteSection(BFile* file, off_t contentSize,
                                 const std::vector<std::unique_ptr<Item>>& items);

    BFile fFile;
    status_t fInitStatus = B_NO_INIT;
    bool fReadOnly = true;
    bool fDirty = false;
    /// Where the file's own content ends and the section starts.
    off_t fContentSize = 0;
    /// unique_ptr keeps each resource's bytes in place while others are added or removed.
    std::vector<std::unique_ptr<Item>> fItems;
};
