#pragma once
/// TNameSet: an archive's entry names, gathered as stored and turned into UTF-8 together, so that the
/// charset of the names the archive does not mark is decided once, from all of them.

#include <translators/common/TNameConverter.h>

#include <string>
#include <vector>

/// The charset an archive format's unmarked names were written in by the tools of its time.
enum class LegacyCharset {
    kLatin1, ///< ISO-8859-1: tar, cpio, ISO 9660 and anything that does not say otherwise
    kCp437,  ///< the IBM PC charset of DOS-era zip and lha tools
};

/// The candidates for unmarked names are ISO-2022-JP (7-bit names with its escapes), UTF-8 (every
/// unmarked name is valid UTF-8), and else the best scoring of the legacy charset, ISO-8859-1 and
/// CP932: each decoded character scores by how likely it is in a file name (kana and Latin letters
/// high; box drawing, half-width kana and other symbols low; C1 controls, private-use characters and
/// bytes the charset cannot decode far lower), summed over all names. A tie goes to the legacy
/// charset. The variable kNameCharsetVariable forces a charset instead. A name the chosen charset
/// cannot decode falls back to the legacy charset, so every byte keeps a character. Marked names stay
/// as they are.
///
/// Not thread-safe; one set serves one listing.
class TNameSet {
public:
    explicit TNameSet(LegacyCharset legacy) : fLegacy(legacy) {}

    /// Adds the next name, as the archive stores it; marked when the archive says it is UTF-8.
    void Add(std::string stored, bool marked);

    /// The charset chosen for the unmarked names: an iconv name, "UTF-8" among them.
    std::string Charset();

    /// Every name in UTF-8, in the order added.
    std::vector<std::string> Utf8Names();

    /// Turns one name, alone, into UTF-8: the decision of a set that holds only it. For names that come
    /// one at a time (a compressed file's own name) or must be known before the listing ends.
    static std::string OneName(const std::string& stored, bool marked, LegacyCharset legacy);

private:
    /// Converts stored from charset, else from the legacy charset, else keeps the bytes.
    std::string Convert(const std::string& stored, const std::string& charset);

    struct Name {
        std::string stored;
        bool marked;
    };
    LegacyCharset fLegacy;
    std::vector<Name> fNames;
    std::string fCharset;
    TNameConverter fConverter;
};
