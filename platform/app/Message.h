#pragma once
/// BMessage: a command code (`what`) plus named, typed fields, each holding one or more values.
///
/// Flattened layout, version 1. Every integer is little-endian; there is no padding.
///
///   header, 24 bytes
///     0  uint32  magic 0x4B4D5347 (the bytes "GSMK")
///     4  uint16  format version, 1
///     6  uint16  flags, 0 (reserved)
///     8  uint32  total size of the flattened message in bytes, header included
///    12  uint32  what
///    16  int32   current specifier index, -1 when none
///    20  uint32  field count
///   then per field, in the order the fields were first added
///     uint32  type code
///     uint16  flags: bit 0 = fixed-size values; the other bits are 0
///     uint16  reserved, 0
///     uint32  value count, at least 1
///     uint32  name length in bytes (no terminator; the name holds no NUL byte)
///     name bytes
///     fixed-size field:    uint32 value size, then count * value size bytes
///     variable-size field: per value: uint32 size, then that many bytes
///
/// Value encodings: numbers, bool (one byte 0 or 1), float and double are stored in their
/// little-endian machine form; BPoint is x, y and BRect left, top, right, bottom as floats; pointers
/// and messengers are 8 and 16 bytes of in-process addresses (meaningful only inside the process
/// that stored them); a string is its bytes plus a terminating NUL; a nested message is its own
/// flattened form; an entry_ref is int64 device, int64 directory, uint32 length + name bytes,
/// uint32 length + directory_path bytes (a length of 0xFFFFFFFF marks a NULL name).
///
/// Unflatten treats its input as hostile: every length and count is checked against the bytes that
/// remain before anything is allocated, well-known types must have their exact value size, strings
/// must end in NUL, nested messages are checked as well (at most kMaxNestingDepth deep), field
/// names are unique, and anything else is B_BAD_DATA (B_NOT_A_MESSAGE for a wrong magic,
/// B_BAD_VALUE for an unknown version). A failed Unflatten leaves the message empty.

#include <app/AppDefs.h>
#include <interface/Rect.h>
#include <storage/entry_ref.h>
#include <support/DataIO.h>
#include <support/String.h>
#include <support/SupportDefs.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class BHandler;
class BLooper;
class BMessenger;
struct MessageField;

class BMessage {
public:
    /// The command code.
    uint32 what = 0;

    /// Nested messages deeper than this are refused by AddMessage and by Unflatten.
    static constexpr int32 kMaxNestingDepth = 64;

    BMessage();
    explicit BMessage(uint32 what);
    /// Deep copy of what, fields and specifier state (not of delivery state).
    BMessage(const BMessage& other);
    /// Deletes the message; a sender still waiting for a reply then gets B_NO_REPLY.
    virtual ~BMessage();
    /// Deep copy of what, fields and specifier state (not of delivery state).
    BMessage& operator=(const BMessage& other);

    /// The name, type and value count of the index-th field of typeRequested (B_ANY_TYPE for all).
    status_t GetInfo(type_code typeRequested, int32 index, char** nameFound, type_code* typeFound,
                     int32* countFound = nullptr) const;
    status_t GetInfo(type_code typeRequested, int32 index, const char** nameFound, type_code* typeFound,
                     int32* countFound = nullptr) const;
    /// The type and value count of the field called name.
    status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = nullptr) const;
    /// The type of the field called name and whether its values have one fixed size.
    status_t GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const;
    /// The number of fields of the given type (B_ANY_TYPE: of every type).
    int32 CountNames(type_code type) const;
    bool IsEmpty() const;
    /// True when `what` is a system code (four characters, first one '_').
    bool IsSystem() const;
    /// True for a reply handed back through SendReply.
    bool IsReply() const;
    /// Prints what and every field to standard output.
    void PrintToStream() const;
    /// Renames a field; B_NAME_IN_USE when newName is taken.
    status_t Rename(const char* oldName, const char* newName);

    /// True once a looper has taken the message out of its queue.
    bool WasDelivered() const;
    /// True when the sender waits synchronously for a reply that has not been sent yet.
    bool IsSourceWaiting() const;
    /// Always false: every message here comes from this process.
    bool IsSourceRemote() const;
    /// Where replies go: the sender's reply handler, or an invalid messenger.
    BMessenger ReturnAddress() const;

    /// Replies with a message of the given code (see the other form).
    status_t SendReply(uint32 command, BHandler* replyTo = nullptr);
    /// Sends reply to the waiting sender, or else to the return address. A synchronous sender takes
    /// only the first reply; B_DUPLICATE_REPLY after that, B_BAD_REPLY when nobody can take it.
    status_t SendReply(BMessage* reply, BHandler* replyTo = nullptr, bigtime_t timeout = B_INFINITE_TIMEOUT);

    /// Bytes that Flatten writes.
    ssize_t FlattenedSize() const;
    /// Writes the flattened form into buffer; B_BAD_VALUE when size is smaller than FlattenedSize().
    status_t Flatten(char* buffer, ssize_t size) const;
    /// Writes the flattened form to stream; *size (when given) receives the byte count.
    status_t Flatten(BDataIO* stream, ssize_t* size = nullptr) const;
    /// Reads a flattened message whose size comes from its own header. Unsafe by nature: the buffer
    /// must really hold that many bytes. Prefer the sized form.
    status_t Unflatten(const char* flatBuffer);
    /// Reads a flattened message from the first size bytes of flatBuffer (bytes past the message's
    /// own size are ignored).
    status_t Unflatten(const char* flatBuffer, ssize_t size);
    /// Reads exactly one flattened message from stream.
    status_t Unflatten(BDataIO* stream);

    /// Adds a direct specifier for property.
    status_t AddSpecifier(const char* property);
    /// Adds an index specifier.
    status_t AddSpecifier(const char* property, int32 index);
    /// Adds a range specifier.
    status_t AddSpecifier(const char* property, int32 index, int32 range);
    /// Adds a name specifier.
    status_t AddSpecifier(const char* property, const char* name);
    /// Adds a copy of a prepared specifier message.
    status_t AddSpecifier(const BMessage* specifier);
    /// Makes the index-th specifier the current one.
    status_t SetCurrentSpecifier(int32 index);
    /// The current (last added, not yet popped) specifier: its index, a copy of it, its form and its
    /// property. B_BAD_SCRIPT_SYNTAX when there is none. *property stays valid until the next call
    /// or until the message changes.
    status_t GetCurrentSpecifier(int32* index, BMessage* specifier = nullptr, int32* what = nullptr,
                                 const char** property = nullptr) const;
    bool HasSpecifiers() const;
    /// Steps back to the previous specifier.
    status_t PopSpecifier();

    status_t AddRect(const char* name, BRect rect);
    status_t AddPoint(const char* name, BPoint point);
    status_t AddString(const char* name, const char* string);
    status_t AddString(const char* name, const BString& string);
    status_t AddInt8(const char* name, int8 value);
    status_t AddUInt8(const char* name, uint8 value);
    status_t AddInt16(const char* name, int16 value);
    status_t AddUInt16(const char* name, uint16 value);
    status_t AddInt32(const char* name, int32 value);
    status_t AddUInt32(const char* name, uint32 value);
    status_t AddInt64(const char* name, int64 value);
    status_t AddUInt64(const char* name, uint64 value);
    status_t AddBool(const char* name, bool value);
    status_t AddFloat(const char* name, float value);
    status_t AddDouble(const char* name, double value);
    status_t AddPointer(const char* name, const void* pointer);
    status_t AddMessenger(const char* name, const BMessenger& messenger);
    status_t AddRef(const char* name, const entry_ref* ref);
    /// Adds a copy of message; B_BAD_VALUE when that would nest deeper than kMaxNestingDepth.
    status_t AddMessage(const char* name, const BMessage* message);
    /// Adds count values of numBytes bytes in total (numBytes / count each for a fixed-size field).
    /// The first value decides the field's type and whether its values have one fixed size;
    /// B_BAD_TYPE when later values disagree, B_BAD_VALUE for a wrong size.
    status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                     bool isFixedSize = true, int32 count = 1);

    /// Removes one value; the field goes when its last value goes.
    status_t RemoveData(const char* name, int32 index = 0);
    /// Removes the field with all its values.
    status_t RemoveName(const char* name);
    /// Removes every field and every specifier.
    status_t MakeEmpty();

    status_t FindRect(const char* name, BRect* rect) const;
    status_t FindRect(const char* name, int32 index, BRect* rect) const;
    status_t FindPoint(const char* name, BPoint* point) const;
    status_t FindPoint(const char* name, int32 index, BPoint* point) const;
    /// *string points into the message; valid until the field changes.
    status_t FindString(const char* name, const char** string) const;
    status_t FindString(const char* name, int32 index, const char** string) const;
    status_t FindString(const char* name, BString* string) const;
    status_t FindString(const char* name, int32 index, BString* string) const;
    status_t FindInt8(const char* name, int8* value) const;
    status_t FindInt8(const char* name, int32 index, int8* value) const;
    status_t FindUInt8(const char* name, uint8* value) const;
    status_t FindUInt8(const char* name, int32 index, uint8* value) const;
    status_t FindInt16(const char* name, int16* value) const;
    status_t FindInt16(const char* name, int32 index, int16* value) const;
    status_t FindUInt16(const char* name, uint16* value) const;
    status_t FindUInt16(const char* name, int32 index, uint16* value) const;
    status_t FindInt32(const char* name, int32* value) const;
    status_t FindInt32(const char* name, int32 index, int32* value) const;
    status_t FindUInt32(const char* name, uint32* value) const;
    status_t FindUInt32(const char* name, int32 index, uint32* value) const;
    status_t FindInt64(const char* name, int64* value) const;
    status_t FindInt64(const char* name, int32 index, int64* value) const;
    status_t FindUInt64(const char* name, uint64* value) const;
    status_t FindUInt64(const char* name, int32 index, uint64* value) const;
    status_t FindBool(const char* name, bool* value) const;
    status_t FindBool(const char* name, int32 index, bool* value) const;
    status_t FindFloat(const char* name, float* value) const;
    status_t FindFloat(const char* name, int32 index, float* value) const;
    status_t FindDouble(const char* name, double* value) const;
    status_t FindDouble(const char* name, int32 index, double* value) const;
    status_t FindPointer(const char* name, void** pointer) const;
    status_t FindPointer(const char* name, int32 index, void** pointer) const;
    status_t FindMessenger(const char* name, BMessenger* messenger) const;
    status_t FindMessenger(const char* name, int32 index, BMessenger* messenger) const;
    status_t FindRef(const char* name, entry_ref* ref) const;
    status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
    /// Replaces *message with a copy of the nested message.
    status_t FindMessage(const char* name, BMessage* message) const;
    status_t FindMessage(const char* name, int32 index, BMessage* message) const;
    /// *data points into the message; valid until the field changes. B_ANY_TYPE matches any type.
    status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
    status_t FindData(const char* name, type_code type, int32 index, const void** data,
                      ssize_t* numBytes) const;

    status_t ReplaceRect(const char* name, BRect rect);
    status_t ReplaceRect(const char* name, int32 index, BRect rect);
    status_t ReplacePoint(const char* name, BPoint point);
    status_t ReplacePoint(const char* name, int32 index, BPoint point);
    status_t ReplaceString(const char* name, const char* string);
    status_t ReplaceString(const char* name, int32 index, const char* string);
    status_t ReplaceString(const char* name, const BString& string);
    status_t ReplaceString(const char* name, int32 index, const BString& string);
    status_t ReplaceInt8(const char* name, int8 value);
    status_t ReplaceInt8(const char* name, int32 index, int8 value);
    status_t ReplaceUInt8(const char* name, uint8 value);
    status_t ReplaceUInt8(const char* name, int32 index, uint8 value);
    status_t ReplaceInt16(const char* name, int16 value);
    status_t ReplaceInt16(const char* name, int32 index, int16 value);
    status_t ReplaceUInt16(const char* name, uint16 value);
    status_t ReplaceUInt16(const char* name, int32 index, uint16 value);
    status_t ReplaceInt32(const char* name, int32 value);
    status_t ReplaceInt32(const char* name, int32 index, int32 value);
    status_t ReplaceUInt32(const char* name, uint32 value);
    status_t ReplaceUInt32(const char* name, int32 index, uint32 value);
    status_t ReplaceInt64(const char* name, int64 value);
    status_t ReplaceInt64(const char* name, int32 index, int64 value);
    status_t ReplaceUInt64(const char* name, uint64 value);
    status_t ReplaceUInt64(const char* name, int32 index, uint64 value);
    status_t ReplaceBool(const char* name, bool value);
    status_t ReplaceBool(const char* name, int32 index, bool value);
    status_t ReplaceFloat(const char* name, float value);
    status_t ReplaceFloat(const char* name, int32 index, float value);
    status_t ReplaceDouble(const char* name, double value);
    status_t ReplaceDouble(const char* name, int32 index, double value);
    status_t ReplacePointer(const char* name, const void* pointer);
    status_t ReplacePointer(const char* name, int32 index, const void* pointer);
    status_t ReplaceMessenger(const char* name, const BMessenger& messenger);
    status_t ReplaceMessenger(const char* name, int32 index, const BMessenger& messenger);
    status_t ReplaceRef(const char* name, const entry_ref* ref);
    status_t ReplaceRef(const char* name, int32 index, const entry_ref* ref);
    status_t ReplaceMessage(const char* name, const BMessage* message);
    status_t ReplaceMessage(const char* name, int32 index, const BMessage* message);
    /// Replaces one value; the type must match the field's.
    status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);
    status_t ReplaceData(const char* name, type_code type, int32 index, const void* data, ssize_t numBytes);

    bool HasRect(const char* name, int32 index = 0) const;
    bool HasPoint(const char* name, int32 index = 0) const;
    bool HasString(const char* name, int32 index = 0) const;
    bool HasInt8(const char* name, int32 index = 0) const;
    bool HasUInt8(const char* name, int32 index = 0) const;
    bool HasInt16(const char* name, int32 index = 0) const;
    bool HasUInt16(const char* name, int32 index = 0) const;
    bool HasInt32(const char* name, int32 index = 0) const;
    bool HasUInt32(const char* name, int32 index = 0) const;
    bool HasInt64(const char* name, int32 index = 0) const;
    bool HasUInt64(const char* name, int32 index = 0) const;
    bool HasBool(const char* name, int32 index = 0) const;
    bool HasFloat(const char* name, int32 index = 0) const;
    bool HasDouble(const char* name, int32 index = 0) const;
    bool HasPointer(const char* name, int32 index = 0) const;
    bool HasMessenger(const char* name, int32 index = 0) const;
    bool HasRef(const char* name, int32 index = 0) const;
    bool HasMessage(const char* name, int32 index = 0) const;
    bool HasData(const char* name, type_code type, int32 index = 0) const;

    /// Field-by-field equality of what and every field (type, fixedness, values, order), used by
    /// tests and by the fuzzer's round trip.
    bool HasSameData(const BMessage& other) const;

private:
    using Field = MessageField;
    struct ReplySlot;
    friend class BLooper;
    friend class BMessenger;

    Field* FindField(const char* name);
    const Field* FindField(const char* name) const;
    status_t FindValue(const char* name, type_code type, int32 index, const void** data, ssize_t* size) const;
    status_t FindFixed(const char* name, type_code type, int32 index, void* out, size_t size) const;
    status_t AddValue(const char* name, type_code type, const void* data, size_t size, bool fixedSize);
    status_t ReplaceValue(const char* name, type_code type, int32 index, const void* data, size_t size);
    void CopyContent(const BMessage& other);
    void ReindexFields();
    /// The position of the field `name` in fFields, or fFields.size() when there is none.
    size_t FieldPosition(const char* name) const;
    void WriteFlat(char* out) const;
    /// Checks (and with out, reads) one flattened message of exactly its header's size from the
    /// first size bytes of data; *depthFound receives its nesting depth. MessageFlattening.cpp.
    static status_t ParseFlat(const char* data, size_t size, int32 depth, BMessage* out, int32* depthFound);
    /// Checks a value of a type whose bytes follow their own rules (string, entry_ref, nested
    /// message) before it is stored; *nestedDepth receives a nested message's depth.
    static status_t CheckValue(type_code type, const char* bytes, size_t size, int32* nestedDepth);
    /// The flattened form of message for storing it as a field value; B_BAD_VALUE when it is NULL
    /// or would nest deeper than kMaxNestingDepth.
    static status_t FlattenNested(const BMessage* message, std::vector<char>* bytes);
    void ClearDelivery();
    static void EncodeMessenger(const BMessenger& messenger, char* out);
    void PrintIndented(int depth) const;

    std::vector<std::unique_ptr<Field>> fFields;
    /// Where each field is, by name: complete, or empty while a message has no more fields than a
    /// scan finds quickly (most messages have a few, and a hash table per copy cost more than them).
    std::unordered_map<std::string, size_t> fFieldIndex;
    int32 fCurrentSpecifier = -1;
    /// How deep the nested messages go (0: none); never lowered, so it may overstate.
    int32 fNestingDepth = 0;
    mutable std::unique_ptr<BMessage> fSpecifierCache;

    // Delivery state, set while the message travels through a looper.
    std::shared_ptr<ReplySlot> fReplySlot;
    BHandler* fReplyHandler = nullptr;
    BLooper* fReplyLooper = nullptr;
    BHandler* fTarget = nullptr;
    bool fUsePreferredTarget = true;
    bool fDelivered = false;
    bool fIsReply = false;
};
