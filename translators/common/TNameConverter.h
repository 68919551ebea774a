#pragma once
/// TNameConverter: converts texts from a named charset to UTF-8, keeping one iconv handle per charset
/// for as long as it lives, so that an archive full of legacy names opens each charset once.

#include <iconv.h>
#include <string>
#include <utility>
#include <vector>

/// Not thread-safe: one converter serves one listing (one TArchiveReader) at a time.
class TNameConverter {
public:
    TNameConverter() = default;
    ~TNameConverter();
    TNameConverter(const TNameConverter&) = delete;
    TNameConverter& operator=(const TNameConverter&) = delete;

    /// Converts all of text from charset to UTF-8 into *out; false, with *out untouched, when charset
    /// is unknown or any byte sequence is invalid in it.
    bool Convert(const char* charset, const std::string& text, std::string* out);

private:
    /// The handle for charset, opened on first use; iconv_t(-1) when iconv does not know charset.
    iconv_t Handle(const char* charset);

    // A handful of charsets at most (JIS, CP932, CP437, ISO-8859-1): a list beats a map.
    std::vector<std::pair<std::string, iconv_t>> fHandles;
};
