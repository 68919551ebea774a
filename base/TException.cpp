#include <base/TException.h>

namespace vornak {

// A null text would be undefined for the string type; it is taken as the empty text instead.
TException::TException(uint32 id, const char* text) : id(id), text(text != nullptr ? text : "") {}

TException::TException(const char* text) : TException(0, text) {}

} // namespace vornak
