/*
 * Turns a text file's raw bytes into UTF-8 and reports the charset taken. A byte order mark
 * decides first, then a test for UTF-8, and only bytes failing both reach the charset detector.
 * Each successful path has first ruled out NUL characters. After a failure utf8 may hold
 * leftovers, so the return value must be checked before it is used.
 */
#include <host/album/album_text.h>

#include <base/TCharsetDetector.h>
#include <base/TTextConverter.h>

#include <vector>

#include <cerrno>
#include <iconv.h>

namespace {

bool is_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte tells how many continuation bytes follow; -1 marks a byte that cannot
        // start a sequence, such as a stray 0x80.
        int more = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
        // Catches a sequence cut off by the end of the text: 0xE2 needs two more bytes, so with
        // only two left in all, 2 <= 2 fails it.
        if (more < 0 || text.size() - i <= size_t(more))
            return false;
        for (int k = 1; k <= more; ++k) {
            if ((static_cast<unsigned char>(text[i + size_t(k)]) & 0xC0) != 0x80)
                return false;
        }
        i += size_t(more) + 1;
    }
    return true;
}

bool convert(std::string_view bytes, const char* from, std::string& utf8) {
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == iconv_t(-1))
        return false;
    // Four output bytes for each input byte are enough for the encodings named here, so one
    // iconv() call does the whole text.
    utf8.assign(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* out = utf8.data();
    size_t outLeft = utf8.size();
    size_t done = iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    // One invalid or cut-off character fails the whole text; no partial result is accepted.
    if (done == size_t(-1))
        return false;
    // outLeft is the unused tail: 10 bytes in make a buffer of 56, and with 44 left the text is 12
    // bytes long.
    utf8.resize(utf8.size() - outLeft);
    return true;
}

} // namespace

bool decode_album_text(std::string_view bytes, std::string& utf8, std::string& charset) {
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
        charset = "UTF-8";
    } else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        // Must be read before the mark is removed. The name states the byte order because iconv()
        // no longer sees the mark.
        charset = bytes[0] == '\xFF' ? "UTF-16LE" : "UTF-16BE";
        bytes.remove_prefix(2);
        if (!convert(bytes, charset.c_str(), utf8))
            return false;
        // Tested after decoding, since plain ASCII letters in UTF-16 have zero bytes of their own.
        return utf8.find('\0') == std::string::npos;
    } else if (is_utf8(bytes)) {
        charset = "UTF-8";
    } else {
        // Windows rippers write their ANSI code page (CP1251, CP1252, Shift-JIS, ...): decided from all
        // the lines together, as entry names are.
        vornak::TCharsetDetector detector(vornak::TextOrigin::kTar, "CP1252");
        std::vector<std::string_view> lines;
        for (size_t start = 0; start < bytes.size();) {
            size_t end = bytes.find_first_of("\r\n", start);
            end = end == std::string_view::npos ? bytes.size() : end;
            if (end > start)
                detector.Add(bytes.substr(start, end - start));
            start = end + 1;
        }
        vornak::TTextConverter converter;
        charset = detector.Decide(converter).charset;
        // CP1252 is the second try when the detected charset does not convert; the text is given
        // up only when both fail.
        if (!converter.Convert(charset.c_str(), bytes, &utf8) && !convert(bytes, "CP1252", utf8))
            return false;
        return utf8.find('\0') == std::string::npos;
    }
    // Only the two UTF-8 branches get here; their bytes are copied unchanged.
    if (bytes.find('\0') != std::string_view::npos)
        return false;
    utf8.assign(bytes);
    return true;
}
