#include <base/TRsrcMsg.h>

#include <app/Application.h>
#include <storage/File.h>
#include <support/Errors.h>
#include <support/TypeConstants.h>

namespace vornak {

bool TRsrcMsg::SetTo(const BEntry& entry) {
    useFile = true;
    fileEntry = entry;
    return true;
}

bool TRsrcMsg::Unset() {
    useFile = false;
    return true;
}

bool TRsrcMsg::GetMessage(const char* name, BMessage* message, BResources* resources) {
    if (useFile)
        return GetMessageFromFlattened(name, message);
    return GetMessageFromRsrc(name, message, resources);
}

bool TRsrcMsg::GetMessageFromRsrc(const char* name, BMessage* message, BResources* resources) {
    if (resources == nullptr)
        resources = BApplication::AppResources();
    if (resources == nullptr)
        return false;
    size_t size = 0;
    const void* data = resources->LoadResource(B_RAW_TYPE, name, &size);
    if (data == nullptr)
        return false;
    // The resource's length bounds the read: its bytes come from a file and may be damaged.
    return message->Unflatten(static_cast<const char*>(data), ssize_t(size)) == B_OK;
}

bool TRsrcMsg::GetMessageFromFlattened(const char* name, BMessage* message) {
    BFile file(&fileEntry, B_READ_ONLY);
    BMessage container;
    // An unreadable file leaves the container empty, which the lookup below then reports.
    if (file.InitCheck() == B_OK && container.Unflatten(&file) != B_OK)
        container.MakeEmpty();
    return container.FindMessage(name, message) == B_OK;
}

} // namespace vornak
