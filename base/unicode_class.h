#pragma once
/// What a character is, as far as telling a plausible name from mojibake needs: its script, its case,
/// whether it is a letter, a mark, punctuation or a symbol, and for letters the languages that use it.

#include <support/SupportDefs.h>

#include <string_view>

namespace vornak {

/// The writing systems the charset detector tells apart.
enum class Script : uint8 {
    kNone,     ///< not a letter of any script
    kLatin,    ///< ASCII and accented Latin letters
    kGreek,    ///< Greek letters
    kCyrillic, ///< Cyrillic letters
    kHebrew,   ///< Hebrew letters
    kArabic,   ///< Arabic letters
    kHan,      ///< CJK ideographs
    kKana,     ///< hiragana and katakana
    kHangul,   ///< Hangul syllables and jamo
    kWide,     ///< full-width Latin letters, which sit among CJK text
    kOther,    ///< letters of any other script
};

/// What a character does in a name.
enum class CharKind : uint8 {
    kLetter,     ///< part of a word
    kMark,       ///< a combining mark, part of the word it follows
    kApostrophe, ///< an apostrophe or a character used for one, part of a word
    kDigit,      ///< a digit or number form
    kSpace,      ///< a space
    kPunct,      ///< punctuation that stands between words (dashes, quotes, brackets)
    kSymbol,     ///< a symbol: box drawing, mathematics, currency; odd inside a word
    kControl,    ///< a control, private-use or unassigned character: never in a name
};

/// Letter case, for the scripts that have it.
enum class LetterCase : uint8 { kNone, kUpper, kLower };

/// One character's class.
struct CharClass {
    Script script = Script::kNone;
    CharKind kind = CharKind::kSymbol;
    LetterCase letterCase = LetterCase::kNone;
    /// A vowel of a Latin, Greek or Cyrillic word.
    bool vowel = false;
    /// A letter names rarely hold even where its language is written: half-width kana, Hangul jamo,
    /// Latin letters no common language uses, Cyrillic letters outside the big languages.
    bool rare = false;
};

/// The class of code point c.
CharClass classify(char32_t c);

/// The lower-case form of a Latin, Greek or Cyrillic letter (others unchanged).
char32_t to_lower(char32_t c);

/// The Latin-script languages whose alphabets hold the lower-case letter c, one bit per language of
/// kLatinLanguageCount; 0 for ASCII letters (every language has them) and for letters none uses.
uint32 latin_languages(char32_t c);
/// How many languages latin_languages tells apart.
constexpr int kLatinLanguageCount = 24;

/// The next code point of valid UTF-8 text at *pos, moving past it.
char32_t next_code_point(std::string_view text, size_t* pos);

} // namespace vornak
