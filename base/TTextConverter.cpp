#include <base/TTextConverter.h>

#include <cerrno>

namespace vornak {

TTextConverter::~TTextConverter() {
    for (auto& [charset, cd] : fHandles) {
        if (cd != iconv_t(-1))
            iconv_close(cd);
    }
}

iconv_t TTextConverter::Handle(const char* charset) {
    for (auto& [name, cd] : fHandles) {
        if (name == charset)
            return cd;
    }
    // An unknown charset is remembered as well, so that it is not looked up again for every name.
    iconv_t cd = iconv_open("UTF-8", charset);
    fHandles.emplace_back(charset, cd);
    return cd;
}

bool TTextConverter::Convert(const char* charset, std::string_view text, std::string* out) {
    iconv_t cd = Handle(charset);
    if (cd == iconv_t(-1))
        return false;
    // A reused handle may still be in a shift state, or halfway through a sequence it refused.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string result;
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char buffer[256];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof(buffer);
        size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        result.append(buffer, size_t(outPtr - buffer));
        if (rc == size_t(-1) && errno != E2BIG)
            return false;
    }
    // Flush a stateful charset (ISO-2022-JP) back to its initial shift state.
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == size_t(-1))
        return false;
    result.append(buffer, size_t(outPtr - buffer));
    *out = std::move(result);
    return true;
}

} // namespace vornak
