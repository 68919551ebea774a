/*
 * Gathers entry names as stored bytes, settles one charset for the unmarked ones and gives them
 * out as UTF-8. Add feeds the detector, then passes a name straight to the sink or queues it in
 * fNames; HandOver drains that queue, calling Decide once the outcome is fixed. Both routes
 * convert through Utf8Of. With a sink, Finish must come last, or names still waiting are not
 * delivered; without one, Utf8Names converts the whole queue.
 */
#include <translators/common/TNameSet.h>

#include <plugin/api/archive_protocol.h>

#include <base/text_detect.h>

#include <cstdlib>

namespace {

const char* legacy_name(LegacyCharset legacy) {
    return legacy == LegacyCharset::kCp437 ? "CP437" : "ISO-8859-1";
}

// ESC (0x1B) counts as non-ASCII because ISO-2022-JP writes Japanese in 7-bit bytes behind escape
// sequences; such a name still needs decoding.
bool is_ascii(const std::string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == 0x1B)
            return false;
    }
    return true;
}

} // namespace

TNameSet::TNameSet(LegacyCharset legacy, TSink* sink)
    : fLegacy(legacy), fSink(sink), fDetector(vornak::TextOrigin::kTar, legacy_name(legacy)) {
    // Converting an empty text tests whether the forced charset is known; if not, fForced stays
    // empty and detection runs as usual.
    std::string probe;
    if (const char* forced = getenv(kNameCharsetVariable);
        forced != nullptr && forced[0] != '\0' && fConverter.Convert(forced, "", &probe))
        fForced = forced;
}

status_t TNameSet::Add(std::string stored, bool marked, bool folder) {
    fCount++;
    // Must run before stored is moved from below. Marked names are no evidence, since their
    // charset is already known.
    if (!marked)
        fDetector.AddCopy(stored);
    // Nothing waits and nothing keeps this one: it goes at once, without a copy.
    if (fSink != nullptr && fNames.empty() && !fHeld && (fDecided || marked || is_ascii(stored))) {
        Name name{std::move(stored), marked, folder};
        return fSink->TakeName(Utf8Of(name));
    }
    fNames.push_back({std::move(stored), marked, folder});
    // Without a sink, a new name reopens an earlier decision, so that the next one weighs it too.
    // With a sink the decision stands, as names may already have gone out under it.
    fDecided = fDecided && fSink != nullptr;
    return HandOver();
}

void TNameSet::SetZipMaker(int hostSystem) {
    fZipMaker = hostSystem;
    fMakerPending = false;
    if (fSink == nullptr)
        fDecided = false;
}

status_t TNameSet::Hold(bool held) {
    fHeld = held;
    return HandOver();
}

status_t TNameSet::HandOver() {
    if (fSink == nullptr || fHeld || fNames.empty())
        return B_OK;
    // The decision is taken as soon as nothing still to come could change it.
    if (!fDecided && (!fForced.empty() || (fDetector.Settled() && !fMakerPending)))
        Decide();
    if (!fDecided) {
        // Names before the first that needs the decision read the same whatever it is.
        size_t free = 0;
        // With a.txt, an unmarked non-ASCII name and b.txt waiting, only a.txt goes now: b.txt is
        // ASCII too, but sending it would break the order.
        while (free < fNames.size() && (fNames[free].marked || is_ascii(fNames[free].stored)))
            free++;
        for (size_t i = 0; i < free; i++) {
            if (status_t taken = fSink->TakeName(Utf8Of(fNames[i])); taken != B_OK)
                return taken;
        }
        fNames.erase(fNames.begin(), fNames.begin() + std::ptrdiff_t(free));
        return B_OK;
    }
    if (!fVerdictTold) {
        fVerdictTold = true;
        const std::string described = fVerdict.Describe();
        if (!described.empty()) {
            if (status_t taken = fSink->TakeVerdict(described); taken != B_OK)
                return taken;
        }
    }
    for (const Name& name : fNames) {
        if (status_t taken = fSink->TakeName(Utf8Of(name)); taken != B_OK)
            return taken;
    }
    fNames.clear();
    return B_OK;
}

status_t TNameSet::Finish() {
    Decide();
    return HandOver();
}

// Before the decision only marked or ASCII names get here, so passing UTF-8 for a charset still
// open does not alter them.
std::string TNameSet::Utf8Of(const Name& name) {
    std::string utf8 =
        name.marked ? name.stored : Convert(name.stored, fDecided ? fVerdict.charset : "UTF-8");
    // A folder docs becomes docs/, docs/ stays as it is, and an empty name becomes a lone slash.
    if (name.folder && (utf8.empty() || utf8.back() != '/'))
        utf8 += '/';
    return utf8;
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
    if (!fForced.empty()) {
        fVerdict = vornak::CharsetVerdict{fForced, vornak::CharsetVerdict::Basis::kForced, {}};
        return;
    }
    using vornak::TextOrigin;
    // fZipMaker is -1 until a hint comes, so a kCp437 set without one gets kZip, while maker 10
    // gives kZipFromDos and 3 gives kZipFromUnix.
    TextOrigin origin = TextOrigin::kTar;
    if (fLegacy == LegacyCharset::kCp437) {
        // Host systems of "version made by": 0 DOS, 10 Windows NTFS, 14 VFAT; 3 Unix, 19 macOS.
        origin = fZipMaker == 0 || fZipMaker == 10 || fZipMaker == 14 ? TextOrigin::kZipFromDos
                 : fZipMaker == 3 || fZipMaker == 19                  ? TextOrigin::kZipFromUnix
                                                                      : TextOrigin::kZip;
    }
    fDetector.SetOrigin(origin);
    fVerdict = fDetector.Decide(fConverter);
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
    Decide();
    std::vector<std::string> names;
    names.reserve(fNames.size());
    for (const Name& name : fNames)
        names.push_back(Utf8Of(name));
    return names;
}

std::string TNameSet::OneName(const std::string& stored, bool marked, LegacyCharset legacy) {
    TNameSet set(legacy);
    set.Add(stored, marked);
    // front() is valid because a set without a sink queues each name it is given.
    return set.Utf8Names().front();
}
