#pragma once
/// BMimeType: a MIME type string ("audio/x-wav", or a supertype alone such as "audio").
///
/// Valid: shorter than B_MIME_TYPE_LENGTH, a non-empty supertype, optionally "/" and a non-empty
/// subtype, every byte printable ASCII other than space and the separators ()<>@,;:\"/[]?= (one "/"
/// is the divider). Types compare without regard to case.

#include <support/SupportDefs.h>

#include <string>

class BBitmap;

/// Icon sizes (pixels per side), with the platform's values.
enum icon_size {
    B_LARGE_ICON = 32,
    B_MINI_ICON = 16,
};

class BMimeType {
public:
    BMimeType();
    BMimeType(const char* type);
    ~BMimeType();

    /// B_BAD_VALUE for an invalid type; the object is then unset.
    status_t SetTo(const char* type);
    void Unset();
    /// B_OK, B_NO_INIT when unset, B_BAD_VALUE after an invalid SetTo.
    status_t InitCheck() const;

    /// The type as set, or null when unset.
    const char* Type() const;
    bool IsValid() const;
    static bool IsValid(const char* type);
    /// True for a type without "/" ("audio").
    bool IsSupertypeOnly() const;
    /// The part before "/"; B_BAD_VALUE for a supertype-only or unset type.
    status_t GetSupertype(BMimeType* supertype) const;

    /// Copies the type's icon of size `which` into `icon`, a which x which B_CMAP8 bitmap. A type
    /// has icons when it is the running application's signature and the application carries them
    /// (the resources 'ICON' "BEOS:L:STD_ICON" and 'MICN' "BEOS:M:STD_ICON"). B_BAD_VALUE for a null
    /// or unfitting bitmap, B_NO_INIT when unset, B_ENTRY_NOT_FOUND when there is no such icon.
    status_t GetIcon(BBitmap* icon, icon_size which) const;

    bool operator==(const BMimeType& type) const;
    bool operator==(const char* type) const;
    bool operator!=(const BMimeType& type) const { return !(*this == type); }
    bool operator!=(const char* type) const { return !(*this == type); }

private:
    std::string fType;
    status_t fCStatus;
};
