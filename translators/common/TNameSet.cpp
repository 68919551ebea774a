#include <translators/common/TNameSet.h>

#include <plugin/api/archive_protocol.h>

#include <base/text_detect.h>

#include <cstdlib>

namespace {

const char* legacy_name(LegacyCharset legacy) {
    return legacy == LegacyCharset::kCp437 ? "CP437" : "ISO-8859-1";
}

bool is_ascii(const std::string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == 0x1B)
            return false;
    }
    return true;
}

} // namespace

void TNameSet::Add(std::string stored, bool marked) {
    fNames.push_back({std::move(stored), marked});
    fDecided = false;
}

void TNameSet::SetZipMaker(int hostSystem) {
    fZipMaker = hostSystem;
    fDecided = false;
}

std::string TNameSet::Convert(const std::string& stored, const std::string& charset) {
    std::string result;
    if (is_ascii(stored) && charset != "ISO-2022-JP")
        return stored;
    if (charset == "UTF-8" && vornak::detect_charset(stored.c_str()) == B_UNICODE_CONVERSION)
        return stored;
    if (charset != "UTF-8" && fConverter.Convert(charset.c_str(), stored, &result))
        return result;
    if (fConverter.Convert(legacy_name(fLegacy), stored, &result))
        return result;
    return stored;
}

void TNameSet::Decide() {
    if (fDecided)
        return;
    fDecided = true;
    std::string probe;
    if (const char* forced = getenv(kNameCharsetVariable);
        forced != nullptr && forced[0] != '\0' && fConverter.Convert(forced, "", &probe)) {
        fVerdict = vornak::CharsetVerdict{forced, vornak::CharsetVerdict::Basis::kForced, {}};
        return;
    }
    using vornak::TextOrigin;
    TextOrigin origin = TextOrigin::kTar;
    if (fLegacy == LegacyCharset::kCp437) {
        // Host systems of "version made by": 0 DOS, 10 Windows NTFS, 14 VFAT; 3 Unix, 19 macOS.
        origin = fZipMaker == 0 || fZipMaker == 10 || fZipMaker == 14 ? TextOrigin::kZipFromDos
                 : fZipMaker == 3 || fZipMaker == 19                  ? TextOrigin::kZipFromUnix
                                                                      : TextOrigin::kZip;
    }
    vornak::TCharsetDetector detector(origin, legacy_name(fLegacy));
    for (const Name& name : fNames) {
        if (!name.marked)
            detector.Add(name.stored);
    }
    fVerdict = detector.Decide(fConverter);
}

std::string TNameSet::Charset() {
    Decide();
    return fVerdict.charset;
}

const vornak::CharsetVerdict& TNameSet::Verdict() {
    Decide();
    return fVerdict;
}

std::vector<std::string> TNameSet::Utf8Names() {
    std::string charset = Charset();
    std::vector<std::string> names;
    names.reserve(fNames.size());
    for (const Name& name : fNames)
        names.push_back(name.marked ? name.stored : Convert(name.stored, charset));
    return names;
}

std::string TNameSet::OneName(const std::string& stored, bool marked, LegacyCharset legacy) {
    TNameSet set(legacy);
    set.Add(stored, marked);
    return set.Utf8Names().front();
}
