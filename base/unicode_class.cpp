/*
 * Sorts code points into classes by a chain of range tests in classify, which hands Latin, Greek
 * and Cyrillic letters to helpers of their own. Those helpers fold a letter with to_lower before
 * looking it up, because the vowel, rarity and alphabet strings hold lower case. Latin letters
 * outside ASCII are also looked up in a table built once from the alphabets below, which tells
 * whether a listed language uses them. next_code_point stands apart and turns UTF-8 bytes into the
 * code points that classify takes.
 */
#include <base/unicode_class.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace vornak {

namespace {

// The accented letters of each Latin-script language that names are commonly written in, lower case.
// A word whose letters no single one of these holds is not written in any of them.
constexpr std::array<std::u32string_view, kLatinLanguageCount> kLatinAlphabets = {
    U"äöüß",              // German
    U"àâæçéèêëîïôœùûüÿ",  // French
    U"áéíñóúü",           // Spanish
    U"áâãàçéêíóôõúü",     // Portuguese
    U"àèéìíîòóùú",        // Italian
    U"àçèéíïòóúü",        // Catalan
    U"áéèëïöüäó",         // Dutch
    U"åäöéü",             // Swedish
    U"æøåéóüöä",          // Danish and Norwegian
    U"äöåšž",             // Finnish
    U"áðéíóúýþæö",        // Icelandic
    U"áčďéěíňóřšťúůýž",   // Czech
    U"áäčďéíĺľňóôŕšťúýž", // Slovak
    U"ąćęłńóśźż",         // Polish
    U"áéíóöőúüű",         // Hungarian
    U"ăâîșşțţ",           // Romanian
    U"čćđšž",             // Croatian, Bosnian, Serbian in Latin letters
    U"čšžćđ",             // Slovene
    U"çğıöşüâîû",         // Turkish
    U"äöõüšž",            // Estonian
    U"āčēģīķļņšūž",       // Latvian
    U"ąčęėįšųūž",         // Lithuanian
    U"çë",                // Albanian
    U"âêîôûŵŷäëïöüáéíóú", // Welsh
};

// Letters that even their own languages seldom put in a name.
constexpr std::u32string_view kRareLatin = U"ďťňĺľŕðþýÿőűŵŷĸŉœæţ";

// Turns the alphabets inside out, from letters per language to languages per letter. Bit n stands
// for the string at index n of kLatinAlphabets, so reordering the strings changes the meaning of
// the masks, and a uint32 has room for 32 of them. For example ñ occurs just in the Spanish string
// at index 2 and gets the mask 4. The table is built on the first call and shared afterwards.
const std::vector<std::pair<char32_t, uint32>>& language_table() {
    static const std::vector<std::pair<char32_t, uint32>> table = [] {
        std::vector<std::pair<char32_t, uint32>> rows;
        for (size_t language = 0; language < kLatinAlphabets.size(); language++) {
            for (char32_t c : kLatinAlphabets[language]) {
                auto found =
                    std::find_if(rows.begin(), rows.end(), [c](const auto& row) { return row.first == c; });
                if (found == rows.end())
                    rows.emplace_back(c, uint32(1) << language);
                else
                    found->second |= uint32(1) << language;
            }
        }
        // The binary search in latin_languages needs the rows ordered by code point. A letter has
        // a single row, so the masks never decide the order.
        std::sort(rows.begin(), rows.end());
        return rows;
    }();
    return table;
}

bool in(char32_t c, char32_t first, char32_t last) {
    return c >= first && c <= last;
}

CharClass letter(Script script, LetterCase letterCase, bool vowel = false, bool rare = false) {
    return CharClass{script, CharKind::kLetter, letterCase, vowel, rare};
}

CharClass kind_of(CharKind kind) {
    return CharClass{Script::kNone, kind, LetterCase::kNone, false, false};
}

// Case of a letter in the blocks where upper and lower case alternate, the upper first when
// evenUpper.
LetterCase alternating(char32_t c, bool evenUpper) {
    return ((c % 2 == 0) == evenUpper) ? LetterCase::kUpper : LetterCase::kLower;
}

// Takes the lower-case form; an upper-case letter is not found and would count as a consonant.
bool latin_vowel(char32_t lower) {
    static constexpr std::u32string_view vowels = U"aeiouyàáâãäåæèéêëìíîïòóôõöøùúûüýÿāăąēėęěīįıōőœūůűųŷ";
    return vowels.find(lower) != std::u32string_view::npos;
}

CharClass latin_letter(char32_t c, LetterCase letterCase) {
    char32_t lower = to_lower(c);
    // A mask of 0 means that no listed alphabet has the letter. ASCII letters have the mask 0 as
    // well, so they must not come through here; classify_latin1 builds their class directly. A
    // letter such as ő has a language, Hungarian, but is still rare through kRareLatin.
    bool rare = latin_languages(lower) == 0 || kRareLatin.find(lower) != std::u32string_view::npos;
    return letter(Script::kLatin, letterCase, latin_vowel(lower), rare);
}

CharClass classify_latin1(char32_t c) {
    if (c < 0x80) {
        if ((c >= 'a' && c <= 'z'))
            return letter(Script::kLatin, LetterCase::kLower, latin_vowel(c));
        if (c >= 'A' && c <= 'Z')
            return letter(Script::kLatin, LetterCase::kUpper, latin_vowel(c + 0x20));
        if (c >= '0' && c <= '9')
            return kind_of(CharKind::kDigit);
        if (c == '\'')
            return kind_of(CharKind::kApostrophe);
        if (c == ' ')
            return kind_of(CharKind::kSpace);
        if (c < 0x20 || c == 0x7F)
            return kind_of(CharKind::kControl);
        // What is left of ASCII counts as punctuation, signs such as "+" and "$" included, so the
        // tests for the apostrophe, the space and the controls have to come before this.
        return kind_of(CharKind::kPunct);
    }
    if (c <= 0x9F || c == 0xAD)
        return kind_of(CharKind::kControl);
    if (c == 0xA0)
        return kind_of(CharKind::kSpace);
    if (c == 0xA1 || c == 0xAB || c == 0xBB || c == 0xBF || c == 0xB7)
        return kind_of(CharKind::kPunct);
    if (c == 0xB4)
        return kind_of(CharKind::kApostrophe);
    if (c == 0xB2 || c == 0xB3 || c == 0xB9)
        return kind_of(CharKind::kDigit);
    // The multiplication and division signs lie in the middle of the accented letters and must be
    // taken out before the letter cases below. The punctuation, apostrophe and digit forms under
    // 0xC0 have already returned.
    if (c < 0xC0 || c == 0xD7 || c == 0xF7)
        return kind_of(CharKind::kSymbol);
    // The sharp s is lower case but lies just below 0xE0, where the split in the next return would
    // make it upper case.
    if (c == 0xDF)
        return latin_letter(c, LetterCase::kLower);
    return latin_letter(c, c < 0xE0 ? LetterCase::kUpper : LetterCase::kLower);
}

CharClass classify_greek(char32_t c) {
    static constexpr std::u32string_view vowels = U"αεηιουωάέήίόύώΐΰϊϋ";
    // The ranges leave out 0x3A2, a gap in the capitals where no letter is assigned.
    if (c == 0x386 || in(c, 0x388, 0x38A) || c == 0x38C || in(c, 0x38E, 0x38F) || in(c, 0x391, 0x3A1) ||
        in(c, 0x3A3, 0x3AB))
        return letter(Script::kGreek, LetterCase::kUpper,
                      vowels.find(to_lower(c)) != std::u32string_view::npos);
    if (c == 0x390 || in(c, 0x3AC, 0x3CE))
        return letter(Script::kGreek, LetterCase::kLower, vowels.find(c) != std::u32string_view::npos);
    if (c == 0x387)
        return kind_of(CharKind::kPunct);
    // The archaic letters and letter variants at the end of the block get no case and are marked
    // rare.
    if (in(c, 0x3CF, 0x3FF))
        return letter(Script::kGreek, LetterCase::kNone, false, true);
    return kind_of(CharKind::kSymbol); // tonos and dialytika standing alone
}

CharClass classify_cyrillic(char32_t c) {
    static constexpr std::u32string_view vowels = U"аеёиоуыэюяіїєў";
    // Letters of the big Cyrillic languages (Russian, Ukrainian, Belarusian, Bulgarian, Serbian);
    // the others are rare in names.
    static constexpr std::u32string_view common = U"абвгдеёжзийклмнопрстуфхцчшщъыьэюяіїєґўђјљњћџ";
    // The block has three layouts: capitals up to 0x42F, small letters up to 0x45F, then pairs
    // with the capital on the even code point. For example 0x462 is upper case and 0x463 lower
    // case.
    LetterCase letterCase = c < 0x430   ? LetterCase::kUpper
                            : c < 0x460 ? LetterCase::kLower
                                        : alternating(c, true);
    char32_t lower = to_lower(c);
    return letter(Script::kCyrillic, letterCase, vowels.find(lower) != std::u32string_view::npos,
                  common.find(lower) == std::u32string_view::npos);
}

} // namespace

// Maps by fixed offsets or by parity, block by block, and returns what no branch covers unchanged.
// Callers use "to_lower(c) == c" as a test for lower case, so a changed mapping also changes the
// case that classify reports.
char32_t to_lower(char32_t c) {
    // 0xD7 is the multiplication sign; adding 0x20 would turn it into the division sign 0xF7.
    if ((c >= 'A' && c <= 'Z') || (in(c, 0xC0, 0xDE) && c != 0xD7))
        return c + 0x20;
    if (in(c, 0x100, 0x17F)) {
        if (c == 0x130)
            return U'i';
        if (c == 0x178)
            return 0xFF;
        // In these two stretches the capital is on the odd code point, so 0x139 becomes 0x13A.
        // Elsewhere in the block it is on the even one, so 0x100 becomes 0x101.
        bool oddUpper = in(c, 0x139, 0x148) || in(c, 0x179, 0x17E);
        if (oddUpper)
            return c % 2 == 1 ? c + 1 : c;
        // These letters have no capital in the block. The test matters for 0x138, which the even
        // rule would turn into the capital 0x139.
        if (c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        return c % 2 == 0 ? c + 1 : c;
    }
    if (in(c, 0x218, 0x21B) || in(c, 0x1E00, 0x1EFF))
        return c % 2 == 0 ? c + 1 : c;
    if (in(c, 0x391, 0x3A1) || in(c, 0x3A3, 0x3AB))
        return c + 0x20;
    if (c == 0x386)
        return 0x3AC;
    // Accented Greek capitals do not keep the 0x20 distance of the plain ones: 0x388 + 0x25 is
    // 0x3AD, and in the branch further down 0x38E + 0x3F is 0x3CD.
    if (in(c, 0x388, 0x38A))
        return c + 0x25;
    if (c == 0x38C)
        return 0x3CC;
    if (in(c, 0x38E, 0x38F))
        return c + 0x3F;
    if (in(c, 0x410, 0x42F))
        return c + 0x20;
    // This row of capitals has its small letters after the basic alphabet, so 0x401 becomes 0x451.
    if (in(c, 0x400, 0x40F))
        return c + 0x50;
    if (in(c, 0x460, 0x4FF))
        return c % 2 == 0 ? c + 1 : c;
    return c;
}

uint32 latin_languages(char32_t c) {
    const auto& table = language_table();
    // Pairs compare by letter, then by mask. Stored masks are never 0, so the key (c, 0) sorts
    // just before the row of c and the search lands on that row if there is one.
    auto found = std::lower_bound(table.begin(), table.end(), std::make_pair(c, uint32(0)));
    return found != table.end() && found->first == c ? found->second : 0;
}

// The first matching range wins, so an exception has to stand before the range that contains it,
// and a code point that no test takes ends as a symbol.
CharClass classify(char32_t c) {
    if (c < 0x100)
        return classify_latin1(c);
    if (in(c, 0x100, 0x17F)) {
        LetterCase letterCase = to_lower(c) == c ? LetterCase::kLower : LetterCase::kUpper;
        return latin_letter(c, letterCase);
    }
    // It must come before the next range, which would make it a Latin letter.
    if (c == 0x192) // the florin sign of CP437 and CP1252
        return kind_of(CharKind::kSymbol);
    if (in(c, 0x180, 0x24F)) {
        // Case is known here just for the Romanian letters with a comma below. The others get no
        // case, and since no alphabet above holds them, latin_letter marks them rare.
        LetterCase letterCase = in(c, 0x218, 0x21B) ? alternating(c, true) : LetterCase::kNone;
        return latin_letter(c, letterCase);
    }
    if (in(c, 0x2B0, 0x2FF))
        return c == 0x2BC ? kind_of(CharKind::kApostrophe) : kind_of(CharKind::kSymbol);
    if (in(c, 0x300, 0x36F))
        return kind_of(CharKind::kMark);
    if (in(c, 0x370, 0x3FF))
        return classify_greek(c);
    if (in(c, 0x400, 0x4FF))
        return classify_cyrillic(c);
    if (in(c, 0x591, 0x5C7))
        return kind_of(CharKind::kMark); // Hebrew points and accents
    if (in(c, 0x5D0, 0x5EA))
        return letter(Script::kHebrew, LetterCase::kNone);
    if (in(c, 0x5F0, 0x5F2))
        return letter(Script::kHebrew, LetterCase::kNone, false, true);
    if (in(c, 0x5F3, 0x5F4))
        return kind_of(CharKind::kApostrophe); // geresh and gershayim
    if (in(c, 0x610, 0x61A) || in(c, 0x64B, 0x65F))
        return kind_of(CharKind::kMark);
    if (in(c, 0x620, 0x64A) || in(c, 0x660, 0x6FF))
        return letter(Script::kArabic, LetterCase::kNone);
    // Thai, the Indic blocks, Armenian and Georgian share one script value, so a mix of them does
    // not show as a change of script.
    if (in(c, 0xE00, 0xE7F) || in(c, 0x900, 0xDFF) || in(c, 0x530, 0x58F) || in(c, 0x10A0, 0x10FF))
        return letter(Script::kOther, LetterCase::kNone);
    if (in(c, 0x1100, 0x11FF) || in(c, 0x3131, 0x318E))
        return letter(Script::kHangul, LetterCase::kNone, false, true);
    // No alphabet above holds a letter of this block, so latin_letter marks them rare.
    if (in(c, 0x1E00, 0x1EFF))
        return latin_letter(c, alternating(c, true));
    if (in(c, 0x2000, 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000)
        return kind_of(CharKind::kSpace);
    if (in(c, 0x200B, 0x200F) || in(c, 0x2028, 0x202E) || in(c, 0x2060, 0x206F))
        return kind_of(CharKind::kControl);
    if (c == 0x2018 || c == 0x2019)
        return kind_of(CharKind::kApostrophe);
    if (in(c, 0x2010, 0x2017) || in(c, 0x201A, 0x201F) || c == 0x2022 || c == 0x2026 || c == 0x2039 ||
        c == 0x203A || c == 0x2116)
        return kind_of(CharKind::kPunct);
    if (in(c, 0x2070, 0x209F) || in(c, 0x2150, 0x218F) || in(c, 0x2460, 0x24FF))
        return kind_of(CharKind::kDigit);
    // The full-width ranges stop around the digits and Latin letters, which have their own tests
    // below. The middle dot 0x30FB is taken here and left out of the kana ranges.
    if (in(c, 0x3001, 0x3003) || in(c, 0x3008, 0x3011) || in(c, 0x3014, 0x301F) || c == 0x30FB ||
        in(c, 0xFF01, 0xFF0F) || in(c, 0xFF1A, 0xFF20) || in(c, 0xFF3B, 0xFF40) || in(c, 0xFF5B, 0xFF65))
        return kind_of(CharKind::kPunct);
    if (in(c, 0x3005, 0x3007) || in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) || in(c, 0xF900, 0xFAFF) ||
        in(c, 0x20000, 0x2FFFF))
        return letter(Script::kHan, LetterCase::kNone);
    if (in(c, 0x3041, 0x3096) || in(c, 0x3099, 0x309F) || in(c, 0x30A1, 0x30FA) || in(c, 0x30FC, 0x30FF) ||
        in(c, 0x31F0, 0x31FF))
        return letter(Script::kKana, LetterCase::kNone);
    if (in(c, 0xFF66, 0xFF9F))
        return letter(Script::kKana, LetterCase::kNone, false, true);
    if (in(c, 0xAC00, 0xD7A3))
        return letter(Script::kHangul, LetterCase::kNone);
    if (in(c, 0xFF10, 0xFF19))
        return kind_of(CharKind::kDigit);
    if (in(c, 0xFF21, 0xFF3A))
        return letter(Script::kWide, LetterCase::kUpper);
    if (in(c, 0xFF41, 0xFF5A))
        return letter(Script::kWide, LetterCase::kLower);
    // Private-use code points, surrogates and the last 16 code points before 0x10000, among them
    // the replacement character 0xFFFD, are kept apart from symbols.
    if (in(c, 0xE000, 0xF8FF) || in(c, 0xFFF0, 0xFFFF) || in(c, 0xD800, 0xDFFF))
        return kind_of(CharKind::kControl);
    return kind_of(CharKind::kSymbol);
}

// *pos must be below text.size() on entry, since the lead byte is read without a check.
char32_t next_code_point(std::string_view text, size_t* pos) {
    auto byte = [&](size_t i) { return char32_t(static_cast<unsigned char>(text[i])); };
    char32_t c = byte(*pos);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // The shift leaves the payload bits of the lead byte: 0x1F for one further byte, 0x0F for two,
    // 0x07 for three. For C3 A9 this keeps 3, and the loop makes (3 << 6) | 0x29, which is 0xE9.
    c &= extra == 0 ? 0x7F : (0x3F >> extra);
    // A sequence cut off by the end of the text is decoded from the bytes present, but *pos still
    // moves by the announced length. It can pass text.size(), so callers must loop while it is
    // below the size, not until it equals it.
    for (int i = 1; i <= extra && *pos + size_t(i) < text.size(); i++)
        c = (c << 6) | (byte(*pos + size_t(i)) & 0x3F);
    *pos += size_t(extra) + 1;
    return c;
}

} // namespace vornak
