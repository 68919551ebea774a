#pragma once
/// TTextConverter: converts texts from a named charset to UTF-8, keeping one iconv handle per charset
/// for as long as it lives, so that an archive full of legacy names opens each charset once.

#include <iconv.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornak {

/// Not thread-safe: one converter serves one listing or one file at a time.
class TTextConverter {
public:
    TTextConverter() = default;
    ~TTextConverter();
    TTextConverter(const TTextConverter&) = delete;
    TTextConverter& operator=(const TTextConverter&) = delete;

    /// Converts all of text from charset to UTF-8 into *out; false, with *out untouched, when charset
    /// is unknown or any byte sequence is invalid in it.
    bool Convert(const char* charset, std::string_view text, std::string* out);

    /// Whether iconv knows charset.
    bool Knows(const char* charset) { return Handle(charset) != iconv_t(-1); }

private:
    /// The handle for charset, opened on first use; iconv_t(-1) when iconv does not know charset.
    iconv_t Handle(const char* charset);

    // A few dozen charsets at most: a list beats a map.
    std::vector<std::pair<std::string, iconv_t>> fHandles;
};

} // namespace vornak
