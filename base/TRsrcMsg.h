#pragma once
/// vornak::TRsrcMsg: named, ready-made messages, read from 'RAWT' resources (one flattened message
/// per resource, found by name) or, once SetTo names a file, from the message-typed fields of the one
/// flattened container message that file holds.

#include <app/Message.h>
#include <storage/Entry.h>
#include <storage/Resources.h>

namespace vornak {

class TRsrcMsg {
public:
    /// Reads from resources until SetTo.
    TRsrcMsg() = default;

    /// Reads from the file at entry from now on; the file is opened only when a message is asked
    /// for. Always true.
    bool SetTo(const BEntry& entry);
    /// Reads from resources again. Always true.
    bool Unset();

    /// GetMessageFromFlattened while a file is set (resources is then ignored), else
    /// GetMessageFromRsrc.
    bool GetMessage(const char* name, BMessage* message, BResources* resources);
    /// Unflattens the B_RAW_TYPE resource called name into *message; a null resources means the
    /// application's own. False when there are no resources, no such resource or bad bytes.
    bool GetMessageFromRsrc(const char* name, BMessage* message, BResources* resources);
    /// Reads the file afresh and copies its container's message field called name (index 0) into
    /// *message. False when the file cannot be read or lacks that field.
    bool GetMessageFromFlattened(const char* name, BMessage* message);

private:
    bool useFile = false;
    BEntry fileEntry;
};

} // namespace vornak
