#pragma once
/// BMimeType: a MIME type string ("audio/x-wav", or a supertype alone such as "audio").
///
/// Valid: shorter than B_MIME_TYPE_LENGTH, a non-empty supertype, optionally "/" and a non-empty
/// subtype, every byte printable ASCII other than space and the separators ()<>@,;:\"/[]?= (one "/"
/// is the divider). Types compare without regard to case.

#include "support/SupportDefs.h"

#include <string>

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

    bool operator==(const BMimeType& type) const;
    bool operator==(const char* type) const;
    bool operator!=(const BMimeType& type) const { return !(*this == type); }
    bool operator!=(const char* type) const { return !(*this == type); }

private:
    std::string fType;
    status_t fCStatus;
};
