#pragma once
/// TNameSet: an archive's entry names, gathered as stored and turned into UTF-8 together, so that the
/// charset of the names the archive does not mark is decided once, from all of them.

#include <base/TCharsetDetector.h>
#include <base/TTextConverter.h>

#include <string>
#include <vector>

/// The charset an archive format's unmarked names were written in by the tools of its time.
enum class LegacyCharset {
    kLatin1, ///< ISO-8859-1: tar, cpio, ISO 9660 and anything that does not say otherwise
    kCp437,  ///< the IBM PC charset of DOS-era zip and lha tools
};

/// The charset of the unmarked names is decided by vornak::TCharsetDetector from all of them: the
/// DOS pages and the double-byte pages first for zip and lha, the Windows and Unix pages for the
/// others; the maker a zip names weighs in, and a tie goes to the legacy charset. The variable
/// kNameCharsetVariable forces a charset instead. A name the chosen charset cannot decode falls back
/// to the legacy charset, so every byte keeps a character. Marked names stay as they are.
///
/// Not thread-safe; one set serves one listing.
class TNameSet {
public:
    explicit TNameSet(LegacyCharset legacy) : fLegacy(legacy) {}

    /// Adds the next name, as the archive stores it; marked when the archive says it is UTF-8.
    void Add(std::string stored, bool marked);

    /// For a zip: the host system its entries' "version made by" names (0 DOS, 3 Unix, 10 Windows
    /// NTFS, ...), a hint on the charset of its unmarked names.
    void SetZipMaker(int hostSystem);

    /// The charset chosen for the unmarked names: an iconv name, "UTF-8" among them.
    std::string Charset();

    /// The decision with how sure it is, for a person.
    const vornak::CharsetVerdict& Verdict();

    /// Every name in UTF-8, in the order added.
    std::vector<std::string> Utf8Names();

    /// Turns one name, alone, into UTF-8: the decision of a set that holds only it. For names that come
    /// one at a time (a compressed file's own name) or must be known before the listing ends.
    static std::string OneName(const std::string& stored, bool marked, LegacyCharset legacy);

private:
    /// Converts stored from charset, else from the legacy charset, else keeps the bytes.
    std::string Convert(const std::string& stored, const std::string& charset);
    void Decide();

    struct Name {
        std::string stored;
        bool marked;
    };
    LegacyCharset fLegacy;
    int fZipMaker = -1;
    std::vector<Name> fNames;
    bool fDecided = false;
    vornak::CharsetVerdict fVerdict;
    vornak::TTextConverter fConverter;
};
