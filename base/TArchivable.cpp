/*
 * Moves an object's state between a file and a BMessage, and gives Unarchive typed lookups that
 * leave the caller's variable alone on failure. Save passes a fresh message through the virtual
 * Archive and flattens the result; Load unflattens into a local message and passes it to the
 * virtual Unarchive. The finders with an index go through find_into, except FindData, which
 * applies the same rule by hand. Those without an index forward to them with index 0.
 */
#include <base/TArchivable.h>

#include <storage/File.h>
#include <support/Errors.h>

namespace vornak {

namespace {

// Every finder looks the value up into a temporary first, so a failed lookup cannot touch *out.
template <typename T, typename Stored = T>
status_t find_into(const BMessage& message, status_t (BMessage::*find)(const char*, int32, Stored*) const,
                   const char* name, int32 index, T* out) {
    Stored temporary{};
    // BMessage overloads its finders, and the type of the find parameter picks the one that takes
    // an index and a Stored pointer.
    status_t status = (message.*find)(name, index, &temporary);
    if (status == B_OK)
        *out = temporary;
    return status;
}

} // namespace

// Leaves the message without fields, so Save on a class that overrides nothing still writes a
// message that Load can read back.
bool TArchivable::Archive(BMessage*) {
    return true;
}

bool TArchivable::Unarchive(const BMessage&) {
    return true;
}

bool TArchivable::Load(const BEntry& entry) {
    BFile file(&entry, B_READ_ONLY);
    if (file.InitCheck() != B_OK)
        return false;
    BMessage archive;
    if (archive.Unflatten(&file) != B_OK)
        return false;
    // The message dies when Load returns, so Unarchive must copy whatever it gets from the const
    // char** or FindData finders.
    return Unarchive(archive);
}

bool TArchivable::Save(const BEntry& entry) {
    BFile file(&entry, B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    if (file.InitCheck() != B_OK)
        return false;
    BMessage archive;
    // A refusal ends here, before any byte of the message is written.
    if (!Archive(&archive))
        return false;
    return archive.Flatten(&file) == B_OK;
}

status_t TArchivable::FindString(const BMessage& message, const char* name, int32 index, std::string* out) {
    // BMessage has no finder for std::string, so the lookup fetches a const char* and the
    // assignment in find_into copies the text.
    return find_into<std::string, const char*>(message, &BMessage::FindString, name, index, out);
}

status_t TArchivable::FindString(const BMessage& message, const char* name, std::string* out) {
    // Index 0 is the first value under the name: of three values added as one field, this reads 0,
    // while 1 and 2 need the indexed form.
    return FindString(message, name, 0, out);
}

status_t TArchivable::FindString(const BMessage& message, const char* name, int32 index, const char** out) {
    return find_into(message, &BMessage::FindString, name, index, out);
}

status_t TArchivable::FindString(const BMessage& message, const char* name, const char** out) {
    return FindString(message, name, 0, out);
}

status_t TArchivable::FindRef(const BMessage& message, const char* name, int32 index, entry_ref* out) {
    return find_into(message, &BMessage::FindRef, name, index, out);
}

status_t TArchivable::FindRef(const BMessage& message, const char* name, entry_ref* out) {
    return FindRef(message, name, 0, out);
}

status_t TArchivable::FindRect(const BMessage& message, const char* name, int32 index, BRect* out) {
    return find_into(message, &BMessage::FindRect, name, index, out);
}

status_t TArchivable::FindRect(const BMessage& message, const char* name, BRect* out) {
    return FindRect(message, name, 0, out);
}

status_t TArchivable::FindMessage(const BMessage& message, const char* name, int32 index, BMessage* out) {
    // The nested message is built in the temporary and then assigned, so a failed lookup keeps the
    // fields out already had.
    return find_into(message, &BMessage::FindMessage, name, index, out);
}

status_t TArchivable::FindMessage(const BMessage& message, const char* name, BMessage* out) {
    return FindMessage(message, name, 0, out);
}

status_t TArchivable::FindInt64(const BMessage& message, const char* name, int32 index, int64* out) {
    // The lookup matches the field's type as well as its name, so a value archived as int32 is not
    // found here; Archive and Unarchive must agree on the width.
    return find_into(message, &BMessage::FindInt64, name, index, out);
}

status_t TArchivable::FindInt64(const BMessage& message, const char* name, int64* out) {
    return FindInt64(message, name, 0, out);
}

status_t TArchivable::FindInt32(const BMessage& message, const char* name, int32 index, int32* out) {
    return find_into(message, &BMessage::FindInt32, name, index, out);
}

status_t TArchivable::FindInt32(const BMessage& message, const char* name, int32* out) {
    return FindInt32(message, name, 0, out);
}

status_t TArchivable::FindFloat(const BMessage& message, const char* name, int32 index, float* out) {
    return find_into(message, &BMessage::FindFloat, name, index, out);
}

status_t TArchivable::FindFloat(const BMessage& message, const char* name, float* out) {
    return FindFloat(message, name, 0, out);
}

status_t TArchivable::FindDouble(const BMessage& message, const char* name, int32 index, double* out) {
    return find_into(message, &BMessage::FindDouble, name, index, out);
}

status_t TArchivable::FindDouble(const BMessage& message, const char* name, double* out) {
    return FindDouble(message, name, 0, out);
}

status_t TArchivable::FindBool(const BMessage& message, const char* name, int32 index, bool* out) {
    return find_into(message, &BMessage::FindBool, name, index, out);
}

status_t TArchivable::FindBool(const BMessage& message, const char* name, bool* out) {
    return FindBool(message, name, 0, out);
}

status_t TArchivable::FindData(const BMessage& message, const char* name, type_code type, int32 index,
                               const void** data, ssize_t* numBytes) const {
    // Two results and a type code do not fit find_into, so the temporaries are spelled out here.
    const void* bytes = nullptr;
    ssize_t count = 0;
    status_t status = message.FindData(name, type, index, &bytes, &count);
    // Address and count change together, so the caller never holds a new pointer with an old
    // length.
    if (status == B_OK) {
        *data = bytes;
        *numBytes = count;
    }
    return status;
}

status_t TArchivable::FindData(const BMessage& message, const char* name, type_code type, const void** data,
                               ssize_t* numBytes) const {
    return FindData(message, name, type, 0, data, numBytes);
}

} // namespace vornak
