#pragma once
/// TLLT: a language text table, mapping text keys to the finished texts of one user-interface
/// language, plus the table's language name, writer and special-thanks line.
///
/// A table is an INI text (read with a line length of 2048) with the header
/// "[Informations]" "Header = LLT File Format 100" and the texts in "[Data]". Loading decodes the
/// escapes "#n", "#t", "#s" and "##" and resolves the first ‹@key@› reference of every text, in one
/// pass in ascending key order; each text is replaced at most once per load, so cycles of references
/// end. Loads add to the table: keys of earlier loads stay, a key loaded again gets the new text, and
/// the reference pass runs over all of them. A failed load leaves the table as it was.

#include <support/SupportDefs.h>

#include <cstddef>
#include <map>
#include <string>

class BResources;
class TIniFile;

class TLLT {
public:
    /// The line length every LLT text is read with.
    static constexpr int kLineLength = 2048;
    /// The header value a table must carry, exactly.
    static constexpr const char* kHeader = "LLT File Format 100";
    /// What Text answers for a key the table does not hold.
    static constexpr const char* kErrorText = "! ERROR !";
    /// The most bytes one load's reference pass may add to the table. A reference whose
    /// replacement would go beyond it stays unresolved, so that a crafted file of chained
    /// references cannot make the texts grow quadratically with its size.
    static constexpr size_t kMaxReferenceGrowth = size_t(16) << 20;

    /// An empty table; the missing-key alert is off.
    TLLT();
    ~TLLT();

    /// Loads the LLT file at path (opened read-only, never written). 0 on success, -1 when the file
    /// cannot be read or is no LLT file.
    int32 Load(const char* path);
    /// Loads the 'CSTR' resource `id` of `resources` (null: the application's resources). 0 on
    /// success, -1 when there is no such resource or it is no LLT text.
    int32 Load(BResources* resources, long id);
    /// Loads from a document the caller has bound. Selects its "Informations" and "Data" sections
    /// (ChangeSection adds them when missing, without marking the document dirty). 0 on success,
    /// -1 for a null document or a missing or other header.
    int32 Load(TIniFile* ini);
    /// Replaces, in place, every occurrence of the two-byte escape that is not the second half of a
    /// doubled "#" by replacement. "##" itself is replaced pair by pair from the left.
    static void Decode(std::string* text, const char* escape, const char* replacement);

    /// The text of key (letter case counts); "! ERROR !" when the table lacks it, after a stop alert
    /// "TLLT::Text" / key when the missing-key alert is on. The pointer stays valid until the table
    /// is loaded again or destroyed.
    const char* Text(const char* key) const;
    /// Turns the missing-key alert of Text on or off.
    void SET_SHOW_DB_INFO(bool on) { showDbInfo = on; }
    /// The "Language" of the last load that had one; empty before.
    std::string LanguageName() const { return languageName; }
    /// The "Writer" of the last load that had one; empty before.
    std::string Writer() const { return writer; }
    /// The "SpecialThanks" of the last load that had one; empty before.
    std::string SpecialThanks() const { return specialThanks; }
    /// Every key and its text, in ascending byte order of the keys.
    const std::map<std::string, std::string>& TextMap() const { return textMap; }

private:
    void ResolveReferences();

    bool showDbInfo = false;
    std::map<std::string, std::string> textMap;
    std::string languageName;
    std::string specialThanks;
    std::string writer;
};
