#include <base/TCharsetDetector.h>

#include <base/text_detect.h>
#include <base/unicode_class.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

namespace vornak {

namespace {

// Points, per byte of text as far as possible, so that a double-byte reading and a single-byte one of
// the same bytes compare fairly.
constexpr int kLetter = 2;        // a letter of a single-byte page
constexpr int kCommonChar = 2;    // a double-byte reading's ideograph or syllable among the most common
constexpr int kControl = -20;     // one such character outweighs a name's worth of good ones
constexpr int kUndecodable = -3;  // per non-ASCII byte of a text the charset cannot read at all
constexpr int kSymbolInWord = -6; // a symbol touching a letter
constexpr int kSymbolAlone = -1;
constexpr int kScriptMix = -8;  // letters of two scripts in one word
constexpr int kCaseFlip = -4;   // a capital after a small letter, where either is not ASCII
constexpr int kNoLanguage = -6; // accented letters no single language has together
constexpr int kSpelling = -4;   // a script's own rules broken
// "B面" and "CD盤" happen, but far more often an ideograph beside ASCII letters is a Western
// character read as a lead byte that swallowed the letter after it ("Don’t" as "Don稚").
constexpr int kAsciiBesideCjk = -6;
// A lead this large is not chance: the verdict is sure.
constexpr long kSureMargin = 8;

bool high(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

size_t high_bytes(std::string_view text) {
    return size_t(std::count_if(text.begin(), text.end(), high));
}

// The prior of a kind of charset for an origin, in points; false when the origin rules it out.
bool prior(TextOrigin origin, CharsetKind kind, long* points) {
    static constexpr long kTable[4][4] = {
        // DOS, Windows, Unix, double-byte
        {0, -1, -3, 0}, // zip, maker unknown
        {0, -4, -6, 0}, // zip from DOS or Windows (old Java tools too, with the Windows page)
        {0, -1, -3, 0}, // zip from Unix: the DOS pages stay, old Unix zip tools copied them
        {-99, 0, 0, 0}, // tar and text files
    };
    *points = kTable[int(origin)][int(kind)];
    return *points > -99;
}

struct Char {
    char32_t c;
    CharClass cls;
};

bool is_word_part(const CharClass& cls) {
    return cls.kind == CharKind::kLetter || cls.kind == CharKind::kMark || cls.kind == CharKind::kApostrophe;
}

bool in_set(std::u32string_view set, char32_t c) {
    return set.find(c) != std::u32string_view::npos;
}

// The spelling rules of Cyrillic, Greek and Hebrew on one word of that script, lower case.
long spelling(Script script, const std::vector<char32_t>& word, const std::vector<bool>& vowels) {
    long score = 0;
    const size_t n = word.size();
    size_t vowelCount = 0;
    size_t run = 0;
    size_t longestRun = 0;
    for (size_t i = 0; i < n; i++) {
        vowelCount += vowels[i] ? 1 : 0;
        run = vowels[i] ? 0 : run + 1;
        longestRun = std::max(longestRun, run);
    }
    if (script == Script::kCyrillic) {
        for (size_t i = 0; i < n; i++) {
            char32_t c = word[i];
            bool sign = c == U'ь' || c == U'ъ';
            if (i == 0 && (sign || c == U'ы'))
                score += kSpelling;
            if (i > 0 && sign &&
                (vowels[i - 1] || word[i - 1] == U'ь' || word[i - 1] == U'ъ' || word[i - 1] == U'й'))
                score += kSpelling;
            if (i > 0 && c == U'й' && !vowels[i - 1])
                score += kSpelling;
        }
        if (n >= 3 && vowelCount == 0)
            score += kSpelling;
        if (longestRun >= 5)
            score += kSpelling;
    } else if (script == Script::kGreek) {
        size_t accents = 0;
        for (size_t i = 0; i < n; i++) {
            if (word[i] == U'ς' && i + 1 != n)
                score += kSpelling + kSpelling / 2;
            if (word[i] == U'σ' && i + 1 == n && n >= 2)
                score += kSpelling;
            accents += in_set(U"άέήίόύώΐΰ", word[i]) ? 1 : 0;
        }
        // Greek words end in a vowel, ς, ν or ρ, and seldom in anything else.
        if (n >= 2 && !vowels[n - 1] && !in_set(U"ςνρ", word[n - 1]))
            score += kSpelling / 2;
        if (accents > 1)
            score += kSpelling;
        if (n >= 3 && vowelCount == 0)
            score += kSpelling;
        if (longestRun >= 4)
            score += kSpelling;
    } else if (script == Script::kHebrew) {
        static constexpr std::u32string_view finals = U"ךםןףץ";
        static constexpr std::u32string_view medials = U"כמנפצ";
        for (size_t i = 0; i < n; i++) {
            if (in_set(finals, word[i]) && i + 1 != n)
                score += kSpelling + kSpelling / 2;
        }
        if (n >= 2 && in_set(finals, word[n - 1]))
            score += 2;
        if (n >= 2 && in_set(medials, word[n - 1]))
            score += kSpelling;
    }
    return score;
}

// The score of one decoded text, its Latin letters counted per language into languages.
class TextScorer {
public:
    TextScorer(const CharsetCandidate& candidate) : fCandidate(candidate) {}

    long Score(std::string_view utf8) {
        fChars.clear();
        for (size_t pos = 0; pos < utf8.size();) {
            char32_t c = next_code_point(utf8, &pos);
            fChars.push_back({c, classify(c)});
        }
        long score = 0;
        const bool doubleByte = fCandidate.layout != PairLayout::kNone;
        for (size_t i = 0; i < fChars.size(); i++) {
            const Char& ch = fChars[i];
            if (ch.c < 0x80)
                continue;
            bool letterBefore = i > 0 && fChars[i - 1].cls.kind == CharKind::kLetter;
            bool letterAfter = i + 1 < fChars.size() && fChars[i + 1].cls.kind == CharKind::kLetter;
            switch (ch.cls.kind) {
            case CharKind::kControl:
                score += kControl;
                break;
            case CharKind::kSymbol:
                score += letterBefore || letterAfter ? kSymbolInWord : kSymbolAlone;
                break;
            case CharKind::kPunct:
                score += letterBefore && letterAfter ? kSymbolInWord + 1 : 0;
                break;
            case CharKind::kDigit: // "M³ller": superscripts and number forms
            case CharKind::kSpace:
                score += letterBefore || letterAfter ? kSymbolInWord : kSymbolAlone;
                break;
            case CharKind::kMark:
                score -= 3;
                break;
            case CharKind::kApostrophe:
                break;
            case CharKind::kLetter:
                score += LetterScore(ch, doubleByte);
                break;
            }
        }
        for (size_t i = 0; i < fChars.size();) {
            if (!is_word_part(fChars[i].cls)) {
                i++;
                continue;
            }
            size_t end = i;
            while (end < fChars.size() && is_word_part(fChars[end].cls))
                end++;
            score += WordScore(i, end);
            i = end;
        }
        return score;
    }

    /// Latin letters not in the language that covers most of them.
    long LanguagePenalty() const {
        uint32 best = *std::max_element(fLanguages.begin(), fLanguages.end());
        return -long(fLatinLetters - best);
    }

private:
    long LetterScore(const Char& ch, bool doubleByte) const {
        const Script script = ch.cls.script;
        if (!doubleByte)
            return ch.cls.rare ? kLetter / 2 : kLetter;
        // A double-byte reading's characters have scored by their bytes; the most common ones score
        // again, in the language the charset serves.
        const CharsetLanguage language = fCandidate.language;
        if (script == Script::kHan && language != CharsetLanguage::kKorean && is_common_han(ch.c))
            return kCommonChar;
        // Kana are the commonest characters of Japanese text, and in no other language's.
        if (script == Script::kKana && language == CharsetLanguage::kJapanese && !ch.cls.rare)
            return kCommonChar;
        if (script == Script::kHangul && language == CharsetLanguage::kKorean && is_common_hangul(ch.c))
            return kCommonChar;
        return 0;
    }

    long WordScore(size_t begin, size_t end) {
        long score = 0;
        bool anyHigh = false;
        uint32 scripts = 0;
        bool asciiLatinOnly = true;
        for (size_t i = begin; i < end; i++) {
            const Char& ch = fChars[i];
            anyHigh = anyHigh || ch.c >= 0x80;
            if (ch.cls.kind != CharKind::kLetter)
                continue;
            Script script = ch.cls.script;
            // Kana, kanji and full-width letters belong together.
            if (script == Script::kKana || script == Script::kWide)
                script = Script::kHan;
            scripts |= 1u << int(script);
            if (script == Script::kLatin && ch.c >= 0x80)
                asciiLatinOnly = false;
        }
        if (!anyHigh)
            return 0;
        const uint32 latin = 1u << int(Script::kLatin);
        const uint32 cjk = (1u << int(Script::kHan)) | (1u << int(Script::kHangul));
        if ((scripts & (scripts - 1)) != 0) {
            uint32 others = scripts & ~latin;
            if (asciiLatinOnly && (others & ~cjk) == 0 && (others & (others - 1)) == 0)
                score += kAsciiBesideCjk;
            else if (scripts == cjk)
                score -= 4; // hanja among hangul: rare in names
            else
                score += kScriptMix;
            return score;
        }
        Script script = Script::kNone;
        for (int s = 0; s < 16; s++) {
            if (scripts == (1u << s))
                script = Script(s);
        }
        // A capital after a small letter.
        for (size_t i = begin + 1; i < end; i++) {
            const Char& a = fChars[i - 1];
            const Char& b = fChars[i];
            if (a.cls.letterCase == LetterCase::kLower && b.cls.letterCase == LetterCase::kUpper &&
                (a.c >= 0x80 || b.c >= 0x80))
                score += kCaseFlip;
        }
        fWord.clear();
        fVowels.clear();
        for (size_t i = begin; i < end; i++) {
            if (fChars[i].cls.kind == CharKind::kLetter) {
                fWord.push_back(to_lower(fChars[i].c));
                fVowels.push_back(fChars[i].cls.vowel);
            }
        }
        if (script == Script::kLatin) {
            uint32 languages = ~uint32(0);
            bool previousAccented = false;
            for (char32_t c : fWord) {
                bool accented = c >= 0x80;
                if (accented) {
                    uint32 these = latin_languages(c);
                    languages &= these;
                    fLatinLetters++;
                    for (int l = 0; l < kLatinLanguageCount; l++)
                        fLanguages[size_t(l)] += (these >> l) & 1;
                    if (previousAccented)
                        score -= 1;
                }
                previousAccented = accented;
            }
            if (languages == 0)
                score += kNoLanguage;
        } else {
            score += spelling(script, fWord, fVowels);
        }
        return score;
    }

    const CharsetCandidate& fCandidate;
    std::vector<Char> fChars;
    std::vector<char32_t> fWord;
    std::vector<bool> fVowels;
    std::array<uint32, kLatinLanguageCount> fLanguages{};
    uint32 fLatinLetters = 0;
};

} // namespace

bool is_plausible_utf8(std::string_view text) {
    if (detect_charset(std::string(text).c_str()) != B_UNICODE_CONVERSION)
        return false;
    bool afterLetter = false;
    for (size_t pos = 0; pos < text.size();) {
        const bool ascii = static_cast<unsigned char>(text[pos]) < 0x80;
        const CharClass cls = classify(next_code_point(text, &pos));
        if (!ascii && (cls.kind == CharKind::kControl || (cls.kind == CharKind::kMark && !afterLetter)))
            return false;
        afterLetter = cls.kind == CharKind::kLetter || cls.kind == CharKind::kMark;
    }
    return true;
}

std::string CharsetVerdict::Describe() const {
    switch (basis) {
    case Basis::kNothing:
        return std::string();
    case Basis::kForced:
        return charset + ", as the user asked";
    case Basis::kValid:
    case Basis::kEvidence:
        return charset + ", sure";
    case Basis::kGuess:
        break;
    }
    return charset + ", unsure" + (rival.empty() ? std::string() : " (" + rival + " reads nearly as well)");
}

bool TCharsetDetector::Add(std::string_view text) {
    bool anyHigh = false;
    for (char c : text) {
        anyHigh = anyHigh || high(c);
        fAnyEscape = fAnyEscape || c == 0x1B;
    }
    if (!anyHigh && !fAnyEscape)
        return false; // plain ASCII reads the same in every candidate
    fAnyHigh = fAnyHigh || anyHigh;
    if (fSampled >= kSampleBytes)
        return false;
    fSampled += text.size();
    fTexts.push_back(text);
    return true;
}

bool TCharsetDetector::AddCopy(std::string_view text) {
    if (!Add(text))
        return false;
    fCopies.emplace_back(text);
    fTexts.back() = fCopies.back();
    return true;
}

bool TCharsetDetector::Score(const CharsetCandidate& candidate, TTextConverter& converter, long* score,
                             size_t* digest) {
    long points = 0;
    if (!prior(fOrigin, candidate.kind, &points) && strcmp(candidate.name, fLegacy) != 0)
        return false;
    std::string utf8;
    TextScorer scorer(candidate);
    size_t hash = 0;
    for (std::string_view text : fTexts) {
        if (!converter.Convert(candidate.name, text, &utf8)) {
            points += kUndecodable * long(std::max<size_t>(1, high_bytes(text)));
            hash = hash * 31 + 7;
            continue;
        }
        hash = hash * 31 + std::hash<std::string>()(utf8);
        if (candidate.layout != PairLayout::kNone) {
            for (size_t pos = 0; pos < text.size();)
                points += pair_score(candidate.layout, text, &pos);
        }
        points += scorer.Score(utf8);
    }
    points += scorer.LanguagePenalty();
    *score = points;
    *digest = hash;
    return true;
}

CharsetVerdict TCharsetDetector::Decide(TTextConverter& converter) {
    CharsetVerdict verdict;
    verdict.charset = "UTF-8";
    if (fTexts.empty())
        return verdict;
    std::string converted;
    if (fAnyEscape && !fAnyHigh) {
        bool all = true;
        for (std::string_view text : fTexts)
            all = all && converter.Convert("ISO-2022-JP", text, &converted);
        if (all) {
            verdict.charset = "ISO-2022-JP";
            verdict.basis = CharsetVerdict::Basis::kValid;
            return verdict;
        }
    }
    if (!fAnyHigh)
        return verdict;
    bool allUtf8 = true;
    for (std::string_view text : fTexts)
        allUtf8 = allUtf8 && is_plausible_utf8(text);
    if (allUtf8) {
        verdict.basis = CharsetVerdict::Basis::kValid;
        return verdict;
    }

    struct Reading {
        const char* charset;
        long score;
        size_t digest;
    };
    std::vector<Reading> readings;
    const CharsetLanguage localeLanguage = locale_language();
    auto consider = [&](const CharsetCandidate& candidate) {
        long score = 0;
        size_t digest = 0;
        if (!converter.Knows(candidate.name) || !Score(candidate, converter, &score, &digest))
            return;
        // The user's language only breaks ties.
        if (candidate.language == localeLanguage)
            score += 1;
        readings.push_back({candidate.name, score, digest});
    };
    // The legacy charset first, so that it wins a tie.
    const CharsetCandidate* legacy = find_charset_candidate(fLegacy);
    CharsetCandidate legacyRow{fLegacy, CharsetLanguage::kWestern, CharsetKind::kAnsi, PairLayout::kNone};
    consider(legacy != nullptr ? *legacy : legacyRow);
    for (const CharsetCandidate& candidate : charset_candidates()) {
        if (candidate.language != CharsetLanguage::kAny && &candidate != legacy)
            consider(candidate);
    }
    if (readings.empty()) {
        verdict.charset = fLegacy;
        verdict.basis = CharsetVerdict::Basis::kGuess;
        return verdict;
    }
    const Reading* best = &readings.front();
    for (const Reading& reading : readings) {
        if (reading.score > best->score)
            best = &reading;
    }
    const Reading* rival = nullptr;
    for (const Reading& reading : readings) {
        if (reading.digest != best->digest && (rival == nullptr || reading.score > rival->score))
            rival = &reading;
    }
    verdict.charset = best->charset;
    verdict.basis = rival == nullptr || best->score - rival->score >= kSureMargin
                        ? CharsetVerdict::Basis::kEvidence
                        : CharsetVerdict::Basis::kGuess;
    if (rival != nullptr && verdict.basis == CharsetVerdict::Basis::kGuess)
        verdict.rival = rival->charset;
    return verdict;
}

} // namespace vornak
