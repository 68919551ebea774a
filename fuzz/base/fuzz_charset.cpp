// Arbitrary bytes as the unmarked names of an archive: the first byte picks the origin, the rest is
// cut into names at line feeds. Every charset decision must come out with a candidate iconv knows,
// and the chosen charset, when it reads a name at all, must give well-formed UTF-8.

#include <base/TCharsetDetector.h>
#include <base/text_detect.h>

#include <support/UTF8.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const auto origin = vornak::TextOrigin(data[0] % 4);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> names;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        // Names hold no NUL: archives end them there.
        std::string name(text.substr(start, end - start));
        names.push_back(name.substr(0, name.find('\0')));
        start = end + 1;
    }
    vornak::TTextConverter converter;
    vornak::TCharsetDetector detector(origin, origin == vornak::TextOrigin::kTar ? "ISO-8859-1" : "CP437");
    for (const std::string& name : names)
        detector.Add(name);
    const vornak::CharsetVerdict verdict = detector.Decide(converter);
    if (!converter.Knows(verdict.charset.c_str()))
        abort();
    std::string utf8;
    for (const std::string& name : names) {
        if (converter.Convert(verdict.charset.c_str(), name, &utf8) &&
            vornak::detect_charset(utf8.c_str()) != B_UNICODE_CONVERSION &&
            utf8.find('\x1B') == std::string::npos)
            abort();
    }
    (void)verdict.Describe();
    return 0;
}
