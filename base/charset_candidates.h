#pragma once
/// The charsets that names and texts without a mark of their own are read in, grouped by the language
/// they serve and by the kind of tool that writes them, and what a double-byte charset's byte pairs
/// say about the text.

#include <support/SupportDefs.h>

#include <span>
#include <string_view>

namespace vornak {

/// The languages (or language groups) that the candidates serve; each has its DOS, Windows or Unix
/// pages.
enum class CharsetLanguage : uint8 {
    kAny,      ///< UTF-8
    kWestern,  ///< Western European
    kCentral,  ///< Central European (Czech, Polish, Hungarian, ...)
    kCyrillic, ///< Russian, Ukrainian, Bulgarian, ...
    kGreek,
    kTurkish,
    kHebrew,
    kBaltic,
    kJapanese,
    kChinese,     ///< simplified, mainland
    kTraditional, ///< traditional Chinese, Taiwan and Hong Kong
    kKorean,
};

/// Which tools write a charset: DOS pages (what Windows tools put in zips), Windows pages (what
/// Windows tools put elsewhere), Unix pages, and the double-byte pages every tool of the language
/// uses.
enum class CharsetKind : uint8 { kOem, kAnsi, kUnix, kDoubleByte };

/// How a double-byte charset lays out its byte pairs, for scoring them.
enum class PairLayout : uint8 { kNone, kShiftJis, kEucJp, kGbk, kBig5, kUhc };

/// One candidate charset.
struct CharsetCandidate {
    const char* name; ///< the iconv name
    CharsetLanguage language;
    CharsetKind kind;
    PairLayout layout;
};

/// Every candidate, in the order that breaks ties among equal readings.
std::span<const CharsetCandidate> charset_candidates();

/// The candidate of an iconv name (compared without regard to case), or null.
const CharsetCandidate* find_charset_candidate(std::string_view name);

/// How plausible the character at text[*pos] is in a name, read in a double-byte charset of layout:
/// the points for its bytes (a common ideograph or kana scores 4, a rare one below 0, a user-defined
/// or misplaced one far below), moving *pos past it. ASCII bytes score 0 and move one byte.
int pair_score(PairLayout layout, std::string_view text, size_t* pos);

/// Whether c is among the most common ideographs of Chinese and Japanese text, or among the most
/// common Hangul syllables of Korean text.
bool is_common_han(char32_t c);
bool is_common_hangul(char32_t c);

/// The language of the user's locale (LC_ALL, LC_CTYPE, LANG), or kAny when it names none we know.
CharsetLanguage locale_language();

} // namespace vornak
