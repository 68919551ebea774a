#pragma once
/// vornak::TArchivable: the base of objects that keep their state in a file as one flattened
/// message. A derived class fills a message in Archive and reads one back in Unarchive; Load and
/// Save move that message to and from the file.

#include <app/Message.h>
#include <interface/Rect.h>
#include <storage/Entry.h>
#include <storage/entry_ref.h>
#include <support/SupportDefs.h>

#include <string>

namespace vornak {

class TArchivable {
public:
    /// Constructs the base part; it holds no state of its own.
    TArchivable() = default;
    virtual ~TArchivable() = default;

    /// Puts the object's state into archive. The base version adds nothing and succeeds.
    virtual bool Archive(BMessage* archive);
    /// Sets the object's state from archive. The base version changes nothing and succeeds.
    virtual bool Unarchive(const BMessage& archive);

    /// Reads the one message the file at entry holds and hands it to Unarchive; false when the file
    /// cannot be opened or holds no message (Unarchive is then not called), else Unarchive's answer.
    bool Load(const BEntry& entry);
    /// Empties (or creates) the file at entry, asks Archive for a message and writes it there. The
    /// file is emptied before Archive runs, so a refusing Archive leaves it present and empty.
    bool Save(const BEntry& entry);

    // Typed finders for Unarchive: each returns the message's own status and writes *out only on
    // B_OK, so members set to their defaults first keep them for every field the message lacks.

    /// The text, replacing out's previous content.
    status_t FindString(const BMessage& message, const char* name, int32 index, std::string* out);
    status_t FindString(const BMessage& message, const char* name, std::string* out);
    /// A pointer to the text inside message, valid while the message lives unchanged.
    status_t FindString(const BMessage& message, const char* name, int32 index, const char** out);
    status_t FindString(const BMessage& message, const char* name, const char** out);
    status_t FindRef(const BMessage& message, const char* name, int32 index, entry_ref* out);
    status_t FindRef(const BMessage& message, const char* name, entry_ref* out);
    status_t FindRect(const BMessage& message, const char* name, int32 index, BRect* out);
    status_t FindRect(const BMessage& message, const char* name, BRect* out);
    /// A copy of the nested message, replacing out's previous content.
    status_t FindMessage(const BMessage& message, const char* name, int32 index, BMessage* out);
    status_t FindMessage(const BMessage& message, const char* name, BMessage* out);
    status_t FindInt64(const BMessage& message, const char* name, int32 index, int64* out);
    status_t FindInt64(const BMessage& message, const char* name, int64* out);
    status_t FindInt32(const BMessage& message, const char* name, int32 index, int32* out);
    status_t FindInt32(const BMessage& message, const char* name, int32* out);
    status_t FindFloat(const BMessage& message, const char* name, int32 index, float* out);
    status_t FindFloat(const BMessage& message, const char* name, float* out);
    status_t FindDouble(const BMessage& message, const char* name, int32 index, double* out);
    status_t FindDouble(const BMessage& message, const char* name, double* out);
    status_t FindBool(const BMessage& message, const char* name, int32 index, bool* out);
    status_t FindBool(const BMessage& message, const char* name, bool* out);
    /// The address of the raw bytes inside message and their count; both written only on B_OK.
    status_t FindData(const BMessage& message, const char* name, type_code type, int32 index,
                      const void** data, ssize_t* numBytes) const;
    status_t FindData(const BMessage& message, const char* name, type_code type, const void** data,
                      ssize_t* numBytes) const;
};

} // namespace vornak
