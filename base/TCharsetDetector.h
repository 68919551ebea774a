#pragma once
/// TCharsetDetector: decides which charset a set of texts that do not say so were written in (entry
/// names of an archive, the lines of a cue sheet or playlist), from all of them together.

#include <base/TTextConverter.h>
#include <base/charset_candidates.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace vornak {

/// Where the texts come from, which weighs the candidates (never rules one out that could be meant).
enum class TextOrigin : uint8 {
    kZip,         ///< a zip or lha archive whose maker is unknown: DOS pages first, Windows pages next
    kZipFromDos,  ///< a zip whose "version made by" names DOS or Windows: DOS pages
    kZipFromUnix, ///< a zip made on Unix or macOS: DOS and Windows pages alike
    kTar,         ///< tar, cpio, ISO 9660 and the like, and text files: Windows and Unix pages
};

/// The decision on a set of texts.
struct CharsetVerdict {
    /// The iconv name of the charset chosen; "UTF-8" when nothing needs deciding.
    std::string charset;
    /// How it was decided.
    enum class Basis : uint8 {
        kNothing,  ///< every text is ASCII: no charset to decide
        kForced,   ///< the user named it
        kValid,    ///< every text is well-formed in it (UTF-8, ISO-2022-JP)
        kEvidence, ///< the texts read best in it by a clear margin
        kGuess,    ///< another reading is about as good: the format, the maker or the locale decided
    } basis = Basis::kNothing;
    /// The next best reading that differs, for a guess.
    std::string rival;

    /// Whether the texts themselves decided.
    bool Sure() const { return basis != Basis::kGuess; }
    /// The verdict for a person: "CP866, sure", "CP866, unsure (CP1251 reads nearly as well)"; empty
    /// when there was nothing to decide.
    std::string Describe() const;
};

/// Whether text is well-formed UTF-8 that reads as a name: no controls, private-use characters or
/// combining marks without a letter to sit on. Two legacy bytes are often well-formed UTF-8 by chance
/// (EUC-JP's "夢" is U+0334), rarely plausible too.
bool is_plausible_utf8(std::string_view text);

/// Scores every candidate reading of the texts by how names and titles are written: the letters of
/// one script per word, no change of case inside a word, no symbols or controls among letters,
/// the spelling rules of each script (Hebrew final letters, Greek final sigma, Russian soft signs),
/// the accented letters of one language per word, and for double-byte charsets the kind of each byte
/// pair (common ideographs and kana high, rare and user-defined rows low). UTF-8 wins whenever every
/// text is well-formed UTF-8; ASCII texts need no decision.
///
/// Not thread-safe; one detector serves one set of texts.
class TCharsetDetector {
public:
    /// legacy: the charset that wins a tie and reads what nothing else can ("CP437" for zips).
    TCharsetDetector(TextOrigin origin, const char* legacy) : fOrigin(origin), fLegacy(legacy) {}

    /// Adds one text (a name, a line) as stored. True when the detector keeps a view of it for its
    /// decision: that text must then outlive Decide.
    bool Add(std::string_view text);

    /// Add for a text that will not outlive the decision: the detector keeps a copy of what it keeps.
    bool AddCopy(std::string_view text);

    /// The origin the candidates are weighed by, when it is known only after the texts (a zip's maker).
    void SetOrigin(TextOrigin origin) { fOrigin = origin; }

    /// Whether no text added from now on can change the verdict: the sample is full and holds
    /// non-ASCII bytes. A listing may then decide before it has read every name.
    bool Settled() const { return fAnyHigh && fSampled >= kSampleBytes; }

    /// The verdict on the texts added so far.
    CharsetVerdict Decide(TTextConverter& converter);

    /// Most bytes of texts with non-ASCII bytes that a decision reads: enough for any album, and a
    /// bound on the time a huge archive's listing spends deciding.
    static constexpr size_t kSampleBytes = 16 * 1024;

private:
    /// The score of one candidate's reading of the texts, and a digest of that reading; false when
    /// the candidate does not apply to the origin.
    bool Score(const CharsetCandidate& candidate, TTextConverter& converter, long* score, size_t* digest);

    TextOrigin fOrigin;
    const char* fLegacy;
    std::vector<std::string_view> fTexts;
    /// The copies AddCopy keeps; a deque, so that the views into them stay valid as it grows.
    std::deque<std::string> fCopies;
    size_t fSampled = 0;
    bool fAnyHigh = false;
    bool fAnyEscape = false;
};

} // namespace vornak
