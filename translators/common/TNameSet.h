#pragma once
/// TNameSet: an archive's entry names, gathered as stored and turned into UTF-8 together, so that the
/// charset of the names the archive does not mark is decided once, from all of them.

#include <base/TCharsetDetector.h>
#include <base/TTextConverter.h>

#include <support/SupportDefs.h>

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
/// With a sink, names are handed over in order as soon as their UTF-8 form is final, so that a listing
/// need not keep them: a marked or ASCII name reads the same whatever is decided, and once the
/// detector is settled (or the user forced a charset) the decision is taken early. Only the names from
/// the first that needs the decision to the moment it is taken wait. The verdict is the one the whole
/// listing would give.
///
/// Not thread-safe; one set serves one listing.
class TNameSet {
public:
    /// Takes the names of a set as they become final.
    class TSink {
    public:
        virtual ~TSink() = default;
        /// The verdict for a person ("CP866, sure"), before the first name it was needed for.
        virtual status_t TakeVerdict(const std::string& verdict) = 0;
        /// The next name in UTF-8; anything but B_OK ends the listing with that status.
        virtual status_t TakeName(const std::string& utf8) = 0;
    };

    /// Without a sink, the names stay until Utf8Names.
    explicit TNameSet(LegacyCharset legacy, TSink* sink = nullptr);

    /// Adds the next name, as the archive stores it; marked when the archive says it is UTF-8; a folder
    /// gets a final "/". With a sink, hands over what became final: the sink's refusal, else B_OK.
    status_t Add(std::string stored, bool marked, bool folder = false);

    /// For a zip: a maker hint will come (SetZipMaker), and nothing is decided before it.
    void AwaitZipMaker() { fMakerPending = true; }
    /// For a zip: the host system its entries' "version made by" names (0 DOS, 3 Unix, 10 Windows
    /// NTFS, ...), a hint on the charset of its unmarked names.
    void SetZipMaker(int hostSystem);

    /// While held, no name is handed over (a listing that may yet turn out to fail as a whole).
    status_t Hold(bool held);
    /// Decides and hands over every name still waiting.
    status_t Finish();
    /// The names added so far.
    size_t Count() const { return fCount; }

    /// The charset chosen for the unmarked names: an iconv name, "UTF-8" among them.
    std::string Charset();

    /// The decision with how sure it is, for a person.
    const vornak::CharsetVerdict& Verdict();

    /// Every name in UTF-8, in the order added; for a set without a sink.
    std::vector<std::string> Utf8Names();

    /// Turns one name, alone, into UTF-8: the decision of a set that holds only it. For names that come
    /// one at a time (a compressed file's own name) or must be known before the listing ends.
    static std::string OneName(const std::string& stored, bool marked, LegacyCharset legacy);

private:
    struct Name {
        std::string stored;
        bool marked;
        bool folder;
    };
    /// The name's UTF-8 form under the decision; a marked or ASCII name needs none.
    std::string Utf8Of(const Name& name);
    /// Converts stored from charset, else from the legacy charset, else keeps the bytes.
    std::string Convert(const std::string& stored, const std::string& charset);
    void Decide();
    /// Hands over the waiting names when nothing keeps them: decided, or none waiting, and not held.
    status_t HandOver();

    LegacyCharset fLegacy;
    TSink* fSink;
    int fZipMaker = -1;
    bool fMakerPending = false;
    /// The charset the user forced, when iconv knows it; empty otherwise.
    std::string fForced;
    /// The names not handed over yet (every name, without a sink).
    std::vector<Name> fNames;
    size_t fCount = 0;
    bool fHeld = false;
    bool fDecided = false;
    bool fVerdictTold = false;
    vornak::CharsetVerdict fVerdict;
    vornak::TTextConverter fConverter;
    vornak::TCharsetDetector fDetector;
};
