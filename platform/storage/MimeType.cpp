/*
 * Holds a MIME type string with a status saying whether it may be used. SetTo passes its input
 * through the static IsValid before storing it, so while fCStatus is B_OK the string in fType is
 * well formed; the methods that read it check that status first. Comparison ignores case, and
 * GetIcon uses the same rule to match the type against the running application's signature before
 * it turns to that application's resources.
 */
#include <storage/MimeType.h>

#include <storage/StorageDefs.h>

#include <app/Application.h>
#include <interface/Bitmap.h>
#include <storage/Resources.h>

#include <cstring>
#include <strings.h>

namespace {

bool valid_char(char c) {
    // Bytes above 127 are negative where char is signed and fail the first test; where it is
    // unsigned they fail the second. NUL is refused here too, so strchr cannot match its own
    // terminator below.
    if (c <= ' ' || c >= 127)
        return false;
    return strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
}

} // namespace

BMimeType::BMimeType() : fCStatus(B_NO_INIT) {}

BMimeType::BMimeType(const char* type) : BMimeType() {
    SetTo(type);
}

BMimeType::~BMimeType() = default;

status_t BMimeType::SetTo(const char* type) {
    if (!IsValid(type)) {
        fType.clear();
        return fCStatus = B_BAD_VALUE;
    }
    fType = type;
    return fCStatus = B_OK;
}

void BMimeType::Unset() {
    fType.clear();
    fCStatus = B_NO_INIT;
}

status_t BMimeType::InitCheck() const {
    return fCStatus;
}

const char* BMimeType::Type() const {
    return fCStatus == B_OK ? fType.c_str() : nullptr;
}

bool BMimeType::IsValid() const {
    return fCStatus == B_OK;
}

bool BMimeType::IsValid(const char* type) {
    if (type == nullptr || type[0] == '\0' || type[0] == '/')
        return false;
    size_t length = strlen(type);
    if (length >= B_MIME_TYPE_LENGTH)
        return false;
    bool slashSeen = false;
    for (size_t i = 0; i < length; i++) {
        if (type[i] == '/') {
            // Refuses a second slash and a trailing one: in "audio/" the slash is at i = 5 and
            // length is 6, so the subtype would be empty.
            if (slashSeen || i + 1 == length)
                return false;
            slashSeen = true;
        } else if (!valid_char(type[i])) {
            return false;
        }
    }
    return true;
}

bool BMimeType::IsSupertypeOnly() const {
    return fCStatus == B_OK && fType.find('/') == std::string::npos;
}

status_t BMimeType::GetSupertype(BMimeType* supertype) const {
    if (supertype == nullptr)
        return B_BAD_VALUE;
    if (fCStatus != B_OK)
        return fCStatus;
    size_t slash = fType.find('/');
    if (slash == std::string::npos)
        return B_BAD_VALUE;
    return supertype->SetTo(fType.substr(0, slash).c_str());
}

bool BMimeType::operator==(const BMimeType& type) const {
    // An unset type equals nothing, not even itself, so operator!= answers true for two unset
    // objects.
    if (fCStatus != B_OK || type.fCStatus != B_OK)
        return false;
    return strcasecmp(fType.c_str(), type.fType.c_str()) == 0;
}

bool BMimeType::operator==(const char* type) const {
    if (fCStatus != B_OK || type == nullptr)
        return false;
    return strcasecmp(fType.c_str(), type) == 0;
}

// Icons are only known for the running application: they are its own icon resources, which on the
// platform the application registers under its signature.
status_t BMimeType::GetIcon(BBitmap* icon, icon_size which) const {
    if ((which != B_LARGE_ICON && which != B_MINI_ICON) || icon == nullptr || !icon->IsValid() ||
        icon->ColorSpace() != B_CMAP8 || icon->Bounds() != BRect(0, 0, float(which) - 1, float(which) - 1))
        return B_BAD_VALUE;
    if (fCStatus != B_OK)
        return fCStatus;
    if (be_app == nullptr || strcasecmp(be_app->Signature(), fType.c_str()) != 0)
        return B_ENTRY_NOT_FOUND;
    BResources* resources = BApplication::AppResources();
    if (resources == nullptr)
        return B_ENTRY_NOT_FOUND;
    bool large = which == B_LARGE_ICON;
    size_t size = 0;
    const void* data = resources->LoadResource(large ? 'ICON' : 'MICN',
                                               large ? "BEOS:L:STD_ICON" : "BEOS:M:STD_ICON", &size);
    // An icon of the wrong size is no icon of this size.
    if (data == nullptr || size != size_t(which) * size_t(which))
        return B_ENTRY_NOT_FOUND;
    // One byte per pixel makes a row `which` bytes long; the size check above has made sure that
    // data holds 32 x 32 = 1024 or 16 x 16 = 256 bytes.
    return icon->ImportBits(data, int32(size), int32(which), 0, B_CMAP8);
}
