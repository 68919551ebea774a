#pragma once
/// TPlayerTexts: the desktop player's visible texts in the user's language, from the language tables.
///
/// The English table is built into the program, so every text has its English form even where no
/// table is installed. SetLanguage finds the tables in a folder (the language file discovery: every
/// *.llt file there, named by its language code, "de.llt") and loads the first the user prefers over
/// the English one: a text that table lacks stays English.

#include <llt/TLLT.h>

#include <initializer_list>
#include <string>
#include <vector>

class TPlayerTexts {
public:
    /// The English texts.
    TPlayerTexts();

    /// The user's languages, most wanted first, as codes ("de_AT", "de", "en"): the colon-separated
    /// list in LANGUAGE, then the locale of LC_ALL, LC_MESSAGES or LANG (the first set). The C locale
    /// (C.UTF-8 too) means English; a locale of exactly "C" or "POSIX" also means LANGUAGE is not
    /// asked, as gettext does.
    static std::vector<std::string> PreferredLanguages();
    /// Where the installed tables are: share/kestrune/languages beside the program's bin/ folder.
    static std::string DefaultFolder();

    /// Loads, over the English texts, the table of the first language in `preferred` that `folder`
    /// has ("de_AT" is also looked for as "de"). Returns the code of the language chosen; "en" when
    /// none was found.
    std::string SetLanguage(const std::string& folder, const std::vector<std::string>& preferred);

    /// The text of key; the key itself when no table has it, so that a missing text shows.
    const char* Text(const char* key) const;
    /// The text of key with %1, %2 ... replaced by args, in order.
    std::string Format(const char* key, std::initializer_list<std::string> args) const;

    /// The code of the language in use.
    const std::string& Language() const { return fLanguage; }

private:
    TLLT fTable;
    std::string fLanguage = "en";
};
