/*
 * Finds the user's language and serves the program's texts in it. The constructor loads the
 * built-in English table, so texts are there before any file is read. PreferredLanguages turns the
 * locale variables into an ordered list of codes, and SetLanguage loads the first table in a
 * folder that matches one of them. Text and Format then look keys up in that table.
 */
#include <host/TPlayerTexts.h>

#include <host/program_folder.h>

#include <ini/TIniFile.h>
#include <llt/lang_files.h>

#include <support/DataIO.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

// The English table as it ships, built into the program (english_texts.cpp, made by the build).
extern const char kEnglishTable[];

namespace {

// "de_DE.UTF-8@euro" -> "de_DE": the codeset and the modifier say nothing about the language. The
// C locale's texts are the untranslated ones: English.
std::string language_code(const std::string& locale) {
    // With neither sign present the whole name is kept. "C.UTF-8" is cut to "C" and so becomes
    // "en".
    const std::string code = locale.substr(0, locale.find_first_of(".@"));
    return code == "C" || code == "POSIX" ? "en" : code;
}

// A variable set to nothing counts as unset.
const char* set_variable(const char* name) {
    const char* value = getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

} // namespace

TPlayerTexts::TPlayerTexts() {
    BMemoryIO stream(static_cast<const void*>(kEnglishTable), strlen(kEnglishTable));
    TIniFile ini(&stream, TLLT::kLineLength);
    fTable.Load(&ini);
}

// The first of the three variables that is set decides the locale. An empty result, when nothing
// is set, makes SetLanguage settle on English.
std::vector<std::string> TPlayerTexts::PreferredLanguages() {
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = set_variable(name)) {
            locale = value;
            break;
        }
    }
    // As gettext does: a locale of exactly C or POSIX means untranslated, whatever LANGUAGE says.
    if (locale == "C" || locale == "POSIX")
        return {"en"};
    std::vector<std::string> languages;
    if (const char* list = set_variable("LANGUAGE")) {
        const std::string text = list;
        // "de::fr" yields de and fr: the empty item between the colons is dropped.
        for (size_t start = 0; start <= text.size();) {
            size_t colon = text.find(':', start);
            if (colon == std::string::npos)
                colon = text.size();
            const std::string code = language_code(text.substr(start, colon - start));
            if (!code.empty())
                languages.push_back(code);
            start = colon + 1;
        }
    }
    // Comes last, as the fallback behind the entries of LANGUAGE.
    if (!locale.empty())
        languages.push_back(language_code(locale));
    return languages;
}

std::string TPlayerTexts::DefaultFolder() {
    const std::string bin = program_folder();
    if (bin.empty())
        return {};
    // Resolved as text only, without touching the disk: /usr/bin gives
    // /usr/share/kestrune/languages.
    return (std::filesystem::path(bin) / "../share/kestrune/languages").lexically_normal().string();
}

std::string TPlayerTexts::SetLanguage(const std::string& folder, const std::vector<std::string>& preferred) {
    // Discovery lists the tables by the language each declares; they are asked for by file name.
    std::map<std::string, std::string> found;
    vornak::get_lang_files(folder.c_str(), &found);
    // Keyed by file name without its extension, so a table de.ini answers to "de".
    std::map<std::string, std::string> byCode;
    for (const auto& [name, path] : found) {
        if (!path.empty())
            byCode[std::filesystem::path(path).stem().string()] = path;
    }
    for (const std::string& wanted : preferred) {
        // Tries the full code, then the language alone: "de_AT" looks for de_AT and then de.
        // Without a "_" both are the same.
        for (const std::string& code : {wanted, wanted.substr(0, wanted.find('_'))}) {
            // English needs no file and ends the search, so languages listed after it are not
            // tried.
            if (code == "en") {
                fLanguage = "en";
                return fLanguage;
            }
            auto table = byCode.find(code);
            // A table that does not load is passed over and the search goes on.
            if (table != byCode.end() && fTable.Load(table->second.c_str()) == 0) {
                fLanguage = code;
                return fLanguage;
            }
        }
    }
    fLanguage = "en";
    return fLanguage;
}

// An unknown key comes back as its own text, and null as an empty one, so the result is never
// null. The pointer leads into the table or is key itself; do not keep it longer than they last.
const char* TPlayerTexts::Text(const char* key) const {
    const auto& texts = fTable.TextMap();
    auto found = key != nullptr ? texts.find(key) : texts.end();
    if (found == texts.end())
        return key != nullptr ? key : "";
    return found->second.c_str();
}

// Replaces %1 to %9 by the arguments: "%1 of %2" with "3" and "12" gives "3 of 12". A number
// without an argument stays as written, and "%10" is argument 1 followed by "0". Inserted text is
// not scanned again, so a "%2" inside a file name stays.
std::string TPlayerTexts::Format(const char* key, std::initializer_list<std::string> args) const {
    const std::string text = Text(key);
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' &&
            size_t(text[i + 1] - '1') < args.size()) {
            out += *(args.begin() + (text[i + 1] - '1'));
            i++;
        } else {
            out += text[i];
        }
    }
    return out;
}
