#include <llt/TLLT.h>

#include <base/dialogs.h>
#include <ini/TIniFile.h>

#include <app/Application.h>
#include <storage/Resources.h>
#include <support/DataIO.h>
#include <support/List.h>
#include <support/TypeConstants.h>

#include <cstdint>
#include <cstring>

TLLT::TLLT() = default;

TLLT::~TLLT() = default;

int32 TLLT::Load(const char* path) {
    if (path == nullptr)
        return -1;
    // Read-only and never edited, so the document's destructor writes nothing back.
    TIniFile ini(path, B_READ_ONLY, kLineLength);
    return Load(&ini);
}

int32 TLLT::Load(BResources* resources, long id) {
    if (resources == nullptr)
        resources = BApplication::AppResources();
    // Resource ids are 32 bits wide; a wider id must not wrap onto another resource.
    if (resources == nullptr || id < INT32_MIN || id > INT32_MAX)
        return -1;
    size_t size = 0;
    const void* data = resources->LoadResource(B_STRING_TYPE, int32(id), &size);
    if (data == nullptr)
        return -1;
    // The stream outlives the document bound to it; the data stays with the resources object.
    BMemoryIO stream(data, size);
    TIniFile ini(kLineLength);
    ini.SetTo(&stream, kLineLength);
    return Load(&ini);
}

int32 TLLT::Load(TIniFile* ini) {
    if (ini == nullptr)
        return -1;
    // The pairs are read straight from the document rather than through ReadValue's caller
    // buffer, so a document with a longer line length hands over its long values whole.
    ini->ChangeSection("Informations");
    TIniFileSection* info = ini->CurrentSection();
    const TIniFilePair* header = info != nullptr ? info->FindPair("Header") : nullptr;
    if (header == nullptr || std::strcmp(header->Value(), kHeader) != 0)
        return -1;
    if (const TIniFilePair* pair = info->FindPair("Language"))
        languageName = pair->Value();
    if (const TIniFilePair* pair = info->FindPair("Writer"))
        writer = pair->Value();
    if (const TIniFilePair* pair = info->FindPair("SpecialThanks"))
        specialThanks = pair->Value();

    ini->ChangeSection("Data");
    TIniFileSection* data = ini->CurrentSection();
    if (data != nullptr) {
        BList keys;
        data->EnumKeys(&keys);
        for (int32 i = 0; i < keys.CountItems(); i++) {
            const char* key = static_cast<const char*>(keys.ItemAt(i));
            // A key written twice (letter case aside) finds its first occurrence's value.
            const TIniFilePair* pair = data->FindPair(key);
            std::string text = pair != nullptr ? pair->Value() : "";
            Decode(&text, "#n", "\n");
            Decode(&text, "#t", "\t");
            Decode(&text, "#s", " ");
            Decode(&text, "##", "#");
            textMap[key] = std::move(text);
        }
    }
    ResolveReferences();
    return 0;
}

void TLLT::Decode(std::string* text, const char* escape, const char* replacement) {
    if (text == nullptr || escape == nullptr || replacement == nullptr || escape[0] == '\0')
        return;
    const std::string& in = *text;
    const size_t escapeLength = std::strlen(escape);
    const bool doubledHash = std::strcmp(escape, "##") == 0;
    // Built in one pass into a new text, instead of replacing in place, which would move the tail
    // once per occurrence.
    std::string out;
    size_t copied = 0; // in[0, copied) is already in out
    size_t pos = 0;
    while ((pos = in.find(escape, pos)) != std::string::npos) {
        bool replace = doubledHash;
        if (!replace) {
            // The run of "#" that ends at the occurrence, counted in the text as it stands now:
            // back through the not yet copied original, then on into what was already written.
            size_t run = 0;
            size_t i = pos + 1;
            while (i > copied && in[i - 1] == '#') {
                run++;
                i--;
            }
            if (i == copied) {
                for (size_t j = out.size(); j > 0 && out[j - 1] == '#'; j--)
                    run++;
            }
            replace = run % 2 == 1;
        }
        if (replace) {
            out.append(in, copied, pos - copied);
            out += replacement;
            copied = pos + escapeLength;
        }
        pos += escapeLength;
    }
    if (copied == 0)
        return;
    out.append(in, copied, std::string::npos);
    *text = std::move(out);
}

void TLLT::ResolveReferences() {
    size_t budget = kMaxReferenceGrowth;
    for (auto& entry : textMap) {
        std::string& text = entry.second;
        const size_t a = text.find('@');
        if (a == std::string::npos)
            continue;
        const size_t b = text.find('@', a + 1);
        if (b == std::string::npos)
            continue;
        auto target = textMap.find(text.substr(a + 1, b - a - 1));
        if (target == textMap.end())
            continue;
        const size_t removed = b - a + 1;
        if (target->second.size() > removed) {
            const size_t growth = target->second.size() - removed;
            if (growth > budget)
                continue;
            budget -= growth;
        }
        // A copy first: the target may be this very entry.
        std::string replacement = target->second;
        text.replace(a, removed, replacement);
    }
}

const char* TLLT::Text(const char* key) const {
    auto found = key != nullptr ? textMap.find(key) : textMap.end();
    if (found == textMap.end()) {
        if (showDbInfo)
            vornak::show_msg("TLLT::Text", key != nullptr ? key : "", "OK", B_STOP_ALERT);
        return kErrorText;
    }
    return found->second.c_str();
}
