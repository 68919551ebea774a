#include <translators/common/TNameSet.h>

#include <plugin/api/archive_protocol.h>

#include <base/text_detect.h>
#include <support/UTF8.h>

#include <cstdlib>

namespace {

const char* legacy_name(LegacyCharset legacy) {
    return legacy == LegacyCharset::kCp437 ? "CP437" : "ISO-8859-1";
}

// The next code point of valid UTF-8 text at *pos, moving past it.
char32_t next_code_point(const std::string& text, size_t* pos) {
    auto byte = [&](size_t i) { return char32_t(static_cast<unsigned char>(text[i])); };
    char32_t c = byte(*pos);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    c &= extra == 0 ? 0x7F : (0x3F >> extra);
    for (int i = 1; i <= extra && *pos + size_t(i) < text.size(); i++)
        c = (c << 6) | (byte(*pos + size_t(i)) & 0x3F);
    *pos += size_t(extra) + 1;
    return c;
}

// Far below anything a plausible reading scores, so that one such character outweighs a name's worth
// of good ones.
constexpr int kImplausible = -20;
constexpr int kUndecodable = -6;

// How likely a character is in a file name read as Japanese.
int japanese_score(char32_t c) {
    if (c < 0x80)
        return 0;
    if (c >= 0x3040 && c <= 0x30FF) // hiragana and katakana
        return 3;
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF5E))
        return 1;                   // kanji, CJK punctuation, full-width Latin
    if (c >= 0xE000 && c <= 0xF8FF) // private use: the user-defined rows of CP932
        return kImplausible;
    if (c >= 0xFF61 && c <= 0xFF9F) // half-width katakana, rare in names, common in misreadings
        return -1;
    return -1;
}

// How likely a character is in a file name read as a Western single-byte charset.
int western_score(char32_t c) {
    if (c < 0x80)
        return 0;
    if (c <= 0x9F) // C1 controls: no name holds them
        return kImplausible;
    if ((c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || c == 0xDF)
        return 2;                   // accented Latin letters
    if (c >= 0x2500 && c <= 0x25FF) // box drawing and blocks of CP437
        return -2;
    if (c >= 0xE000 && c <= 0xF8FF)
        return kImplausible;
    return -1; // symbols, Greek and mathematics of CP437
}

} // namespace

void TNameSet::Add(std::string stored, bool marked) {
    fNames.push_back({std::move(stored), marked});
    fCharset.clear();
}

std::string TNameSet::Convert(const std::string& stored, const std::string& charset) {
    std::string result;
    if (charset == "UTF-8" && vornak::detect_charset(stored.c_str()) == B_UNICODE_CONVERSION)
        return stored;
    if (charset != "UTF-8" && fConverter.Convert(charset.c_str(), stored, &result))
        return result;
    if (fConverter.Convert(legacy_name(fLegacy), stored, &result))
        return result;
    return stored;
}

std::string TNameSet::Charset() {
    if (!fCharset.empty())
        return fCharset;
    std::string probe;
    if (const char* forced = getenv(kNameCharsetVariable);
        forced != nullptr && forced[0] != '\0' && fConverter.Convert(forced, "", &probe)) {
        fCharset = forced;
        return fCharset;
    }
    bool allUtf8 = true;
    bool anyJis = false;
    bool all7Bit = true;
    for (const Name& name : fNames) {
        if (name.marked)
            continue;
        int32 kind = vornak::detect_charset(name.stored.c_str());
        allUtf8 = allUtf8 && kind == B_UNICODE_CONVERSION;
        anyJis = anyJis || kind == B_JIS_CONVERSION;
        for (char c : name.stored)
            all7Bit = all7Bit && static_cast<unsigned char>(c) < 0x80;
    }
    std::string converted;
    if (anyJis && all7Bit) {
        bool ok = true;
        for (const Name& name : fNames)
            ok = ok && (name.marked || fConverter.Convert("ISO-2022-JP", name.stored, &converted));
        if (ok)
            return fCharset = "ISO-2022-JP";
    }
    if (allUtf8)
        return fCharset = "UTF-8";

    // Shift-JIS as Windows writes it: CP932 is the superset that zip tools on Japanese systems use.
    auto total = [&](const char* charset, int (*score)(char32_t)) {
        long sum = 0;
        for (const Name& name : fNames) {
            if (name.marked)
                continue;
            // A name the charset cannot decode tells against it, but one odd name among many need not
            // outweigh them all.
            if (!fConverter.Convert(charset, name.stored, &converted)) {
                sum += kUndecodable;
                continue;
            }
            for (size_t pos = 0; pos < converted.size();)
                sum += score(next_code_point(converted, &pos));
        }
        return sum;
    };
    // The legacy charset first, so that it wins a tie. ISO-8859-1 stands beside CP437 for zip: Western
    // Windows and Unix tools write their own 8-bit names there, not DOS ones.
    struct Candidate {
        const char* charset;
        int (*score)(char32_t);
    } candidates[] = {
        {legacy_name(fLegacy), western_score}, {"ISO-8859-1", western_score}, {"CP932", japanese_score}};
    const Candidate* best = nullptr;
    long bestScore = 0;
    for (const Candidate& candidate : candidates) {
        long score = total(candidate.charset, candidate.score);
        if (best == nullptr || score > bestScore) {
            best = &candidate;
            bestScore = score;
        }
    }
    fCharset = best->charset;
    return fCharset;
}

std::vector<std::string> TNameSet::Utf8Names() {
    std::string charset = Charset();
    std::vector<std::string> names;
    names.reserve(fNames.size());
    for (const Name& name : fNames)
        names.push_back(name.marked ? name.stored : Convert(name.stored, charset));
    return names;
}

std::string TNameSet::OneName(const std::string& stored, bool marked, LegacyCharset legacy) {
    TNameSet set(legacy);
    set.Add(stored, marked);
    return set.Utf8Names().front();
}
