#pragma once
/// vornak::TException: the base library's exception value, an identifier and a text.

#include <support/SupportDefs.h>

#include <string>

namespace vornak {

class TException {
public:
    /// Keeps id and a copy of text (a null text is taken as the empty text).
    TException(uint32 id, const char* text);
    /// Keeps identifier 0 and a copy of text (a null text is taken as the empty text).
    TException(const char* text);

    /// The identifier of the failure.
    uint32 ID() const { return id; }
    /// The text, never null; valid as long as this object lives.
    const char* String() const { return text.c_str(); }

private:
    uint32 id;
    std::string text;
};

} // namespace vornak
