/*
 * Keeps the list of known translators, fills it from add-on images and objects, and picks one for
 * a given source. Private holds the list and its lock; lookups copy out counted references under
 * the lock, and translators then identify or translate without it, so a slow one does not block
 * the roster. Identification rewinds the source before each translator and again at the end, which
 * lets a translation follow from the same position. List order is the order of adding, and it
 * decides ties.
 */
#include <translation/TranslatorRoster.h>

#include <translation/TranslatorImage.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

#ifndef KESTRUNE_TRANSLATOR_DIR_RELATIVE
// Taken relative to the folder of the platform library; a build can define another value.
#define KESTRUNE_TRANSLATOR_DIR_RELATIVE "translators"
#endif

namespace {

// Holds one reference to a translator for the length of a call made without the roster's lock.
struct TranslatorRef {
    translator_id id = 0;
    BTranslator* translator = nullptr;

    TranslatorRef() = default;
    // Something else must keep t alive until Acquire has run; Find and Snapshot ensure this by
    // building it under the lock from an entry that owns a reference.
    TranslatorRef(translator_id i, BTranslator* t) : id(i), translator(t ? t->Acquire() : nullptr) {}
    TranslatorRef(TranslatorRef&& other) noexcept : id(other.id), translator(other.translator) {
        // Without this, both objects would release the same single reference.
        other.translator = nullptr;
    }
    TranslatorRef& operator=(TranslatorRef&& other) noexcept {
        // The swap hands the old reference to other, whose destructor drops it.
        std::swap(id, other.id);
        std::swap(translator, other.translator);
        return *this;
    }
    ~TranslatorRef() {
        if (translator != nullptr)
            translator->Release();
    }
};

// Any function of this library does: dladdr then names the library's own file.
void platform_anchor() {}

// The translator folder that belongs to the platform library, found from where that library lies.
std::string library_translator_folder() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&platform_anchor), &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    std::string library = info.dli_fname;
    char resolved[PATH_MAX];
    // Follows symbolic links, so the folder is sought beside the real library file. If that fails,
    // the path dladdr gave is used.
    if (realpath(library.c_str(), resolved) != nullptr)
        library = resolved;
    size_t slash = library.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // Keeps the slash: /opt/kit/lib/libx.so gives /opt/kit/lib/ followed by the relative folder.
    return library.substr(0, slash + 1) + KESTRUNE_TRANSLATOR_DIR_RELATIVE;
}

// Folders from the environment go before the library's own, so their translators are added first
// and win ties. With the variable set to /a:/b, the result is /a:/b: followed by the library's
// folder.
std::string default_load_path() {
    std::string path;
    if (const char* extra = getenv("KESTRUNE_TRANSLATORS"); extra != nullptr && extra[0] != '\0')
        path = extra;
    std::string own = library_translator_folder();
    if (!own.empty()) {
        if (!path.empty())
            path += ':';
        path += own;
    }
    return path;
}

// Finds the format that matches the caller's hint among a translator's declared inputs, if any.
const translation_format* hint_format(BTranslator* translator, uint32 hintType, const char* hintMIME) {
    // Type 0 and an empty MIME string both mean that no hint was given.
    if (hintType == 0 && (hintMIME == nullptr || hintMIME[0] == '\0'))
        return nullptr;
    int32 count = 0;
    const translation_format* formats = translator->InputFormats(&count);
    // The first entry that matches by either type or MIME wins, so an earlier MIME match beats a
    // later type match.
    for (int32 i = 0; formats != nullptr && i < count; i++) {
        if (hintType != 0 && formats[i].type == hintType)
            return &formats[i];
        if (hintMIME != nullptr && hintMIME[0] != '\0' &&
            strncmp(formats[i].MIME, hintMIME, sizeof(formats[i].MIME)) == 0)
            return &formats[i];
    }
    return nullptr;
}

} // namespace

struct BTranslatorRoster::Private {
    // Owns one reference to its translator. imagePath is the resolved path of the add-on, or empty
    // for a translator added as an object.
    struct Entry {
        translator_id id;
        BTranslator* translator;
        std::string imagePath;
    };

    // Guards entries and nextId; mutable so that const lookups can take it.
    mutable std::mutex lock;
    std::vector<Entry> entries;
    // Starts at 1 because 0 is not a valid id, and only counts up, so a number is not handed out
    // again.
    translator_id nextId = 1;

    // The references are taken under the lock, and the caller can then walk the copy without it.
    // Translators added later are not in it.
    std::vector<TranslatorRef> Snapshot() const {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<TranslatorRef> result;
        result.reserve(entries.size());
        for (const Entry& entry : entries)
            result.emplace_back(entry.id, entry.translator);
        return result;
    }

    TranslatorRef Find(translator_id id) const {
        std::lock_guard<std::mutex> guard(lock);
        for (const Entry& entry : entries) {
            if (entry.id == id)
                return TranslatorRef(entry.id, entry.translator);
        }
        // An unknown id gives an empty reference, which callers test before use.
        return TranslatorRef();
    }

    // Asks the translator with id for the formats it declares, through which (its input or output
    // list), holding a reference so an unload cannot pull it away meanwhile.
    status_t Formats(translator_id id, const translation_format* (BTranslator::*which)(int32*) const,
                     const translation_format** outFormats, int32* outNumFormats) const {
        if (outFormats == nullptr || outNumFormats == nullptr)
            return B_BAD_VALUE;
        TranslatorRef ref = Find(id);
        if (ref.translator == nullptr)
            return B_NO_TRANSLATOR;
        *outFormats = (ref.translator->*which)(outNumFormats);
        return B_OK;
    }

    // Adds translator, taking over the caller's reference. An image path already present is refused.
    status_t Add(BTranslator* translator, const std::string& imagePath, translator_id* outId) {
        // One lock spans the duplicate check and the insertion, so two threads cannot both add the
        // same image.
        std::lock_guard<std::mutex> guard(lock);
        // Translators without an image path skip the check, so the same object can be added twice
        // under two ids.
        if (!imagePath.empty()) {
            for (const Entry& entry : entries) {
                if (entry.imagePath == imagePath)
                    return B_NAME_IN_USE;
            }
        }
        // Taken after the check, so a refused image uses up no id.
        translator_id id = nextId++;
        entries.push_back(Entry{id, translator, imagePath});
        if (outId != nullptr)
            *outId = id;
        return B_OK;
    }

    // Asks every translator about source and collects the ones that accept it, in the roster's order.
    std::vector<translator_info> IdentifyAll(BPositionIO* source, BMessage* ioExtension, uint32 hintType,
                                             const char* hintMIME, uint32 wantType) const {
        std::vector<translator_info> found;
        off_t start = source->Position();
        // A source that cannot tell its position is treated as standing at its beginning.
        if (start < 0)
            start = 0;
        // The temporary vector lives until the loop ends, and with it the references.
        for (TranslatorRef& ref : Snapshot()) {
            translator_info info;
            // Fields a translator leaves unset then read as 0; an unset quality or capability
            // gives a score of 0.
            memset(&info, 0, sizeof(info));
            // The translator before may have moved the position, and each must see the source from
            // the same place.
            source->Seek(start, SEEK_SET);
            const translation_format* hint = hint_format(ref.translator, hintType, hintMIME);
            if (ref.translator->Identify(source, hint, ioExtension, &info, wantType) == B_OK) {
                // The translator cannot know the id it has in this roster.
                info.translator = ref.id;
                found.push_back(info);
            }
        }
        // Leaves the source where the caller had it, so a translation can start there.
        source->Seek(start, SEEK_SET);
        return found;
    }
};

BTranslatorRoster::BTranslatorRoster() : fPrivate(std::make_unique<Private>()) {}

BTranslatorRoster::~BTranslatorRoster() {
    // Drops only the roster's references; a translator that someone else still holds lives on.
    for (Private::Entry& entry : fPrivate->entries)
        entry.translator->Release();
}

BTranslatorRoster* BTranslatorRoster::Default() {
    // Never deleted: add-ons may hold the pointer until the very end of the process.
    static BTranslatorRoster* roster = [] {
        auto* created = new BTranslatorRoster;
        created->AddTranslators(nullptr);
        return created;
    }();
    return roster;
}

// Takes a colon-separated list of folders and single image files; null means the default path. One
// loaded image is enough for B_OK, whatever happened to the others. Otherwise the last recorded
// failure is returned, or B_ENTRY_NOT_FOUND if there was none.
status_t BTranslatorRoster::AddTranslators(const char* loadPath) {
    std::string path = loadPath != nullptr ? std::string(loadPath) : default_load_path();
    status_t result = B_ENTRY_NOT_FOUND;
    bool added = false;

    auto tryImage = [&](const std::string& file) {
        status_t status = AddTranslatorImage(file.c_str());
        if (status == B_OK)
            added = true;
        else if (status != B_NAME_IN_USE)
            result = status;
    };

    size_t begin = 0;
    // With "a::b" the pieces are "a", an empty one that is skipped, and "b". After the last piece
    // begin is size + 1, which ends the loop.
    while (begin <= path.size()) {
        size_t end = path.find(':', begin);
        if (end == std::string::npos)
            end = path.size();
        std::string item = path.substr(begin, end - begin);
        begin = end + 1;
        if (item.empty())
            continue;

        struct stat st;
        // A path that does not exist is skipped and records no failure.
        if (stat(item.c_str(), &st) != 0)
            continue;
        // Anything named directly that is not a folder is tried as an image.
        if (!S_ISDIR(st.st_mode)) {
            tryImage(item);
            continue;
        }
        DIR* dir = opendir(item.c_str());
        if (dir == nullptr) {
            result = status_from_errno(errno);
            continue;
        }
        // Name order, so that which of two same-named translators comes first does not depend on the
        // file system.
        std::vector<std::string> names;
        while (dirent* ent = readdir(dir)) {
            // Leaves out "." and ".." along with hidden files.
            if (ent->d_name[0] != '.')
                names.emplace_back(ent->d_name);
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            std::string file = item + "/" + name;
            // stat follows links, so a link to a regular file counts. Subfolders are not searched.
            if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                tryImage(file);
        }
    }
    return added ? B_OK : result;
}

status_t BTranslatorRoster::AddTranslator(BTranslator* translator, translator_id* outId) {
    if (translator == nullptr)
        return B_BAD_VALUE;
    // Acquire gives the roster its own reference and the caller keeps the one it had. With an
    // empty path Add has no reason to refuse, so the new reference is always taken over.
    return fPrivate->Add(translator->Acquire(), std::string(), outId);
}

status_t BTranslatorRoster::AddTranslatorImage(const char* path, translator_id* outId) {
    if (path == nullptr)
        return B_BAD_VALUE;
    char resolved[PATH_MAX];
    // Resolving first gives one file one name, so reaching it through a link or a relative path is
    // still seen as a duplicate.
    if (realpath(path, resolved) == nullptr)
        return B_ENTRY_NOT_FOUND;
    {
        // Cheap refusal of a known image before dlopen runs its constructors again.
        std::lock_guard<std::mutex> guard(fPrivate->lock);
        for (const Private::Entry& entry : fPrivate->entries) {
            if (entry.imagePath == resolved)
                return B_NAME_IN_USE;
        }
    }
    BTranslator* translator = nullptr;
    status_t status = TranslatorImage::Load(resolved, &translator);
    if (status != B_OK)
        return status;
    // Add checks the path again, because the lock was free during loading and another thread may
    // have added the same image.
    status = fPrivate->Add(translator, resolved, outId);
    if (status != B_OK)
        translator->Release();
    return status;
}

status_t BTranslatorRoster::Identify(BPositionIO* source, BMessage* ioExtension, translator_info* outInfo,
                                     uint32 hintType, const char* hintMIME, uint32 wantType) {
    if (source == nullptr || outInfo == nullptr)
        return B_BAD_VALUE;
    std::vector<translator_info> found =
        fPrivate->IdentifyAll(source, ioExtension, hintType, hintMIME, wantType);
    const translator_info* best = nullptr;
    for (const translator_info& info : found) {
        // Highest quality times capability wins: 0.6 * 0.8 = 0.48 beats 0.9 * 0.5 = 0.45. The
        // strict comparison keeps the earlier translator on a tie.
        if (best == nullptr || info.quality * info.capability > best->quality * best->capability)
            best = &info;
    }
    if (best == nullptr)
        return B_NO_TRANSLATOR;
    *outInfo = *best;
    return B_OK;
}

status_t BTranslatorRoster::GetTranslators(BPositionIO* source, BMessage* ioExtension,
                                           translator_info** outInfo, int32* outNumInfo, uint32 hintType,
                                           const char* hintMIME, uint32 wantType) {
    if (source == nullptr || outInfo == nullptr || outNumInfo == nullptr)
        return B_BAD_VALUE;
    std::vector<translator_info> found =
        fPrivate->IdentifyAll(source, ioExtension, hintType, hintMIME, wantType);
    // Clears both outputs, so the caller is not left with an old pointer to free.
    if (found.empty()) {
        *outInfo = nullptr;
        *outNumInfo = 0;
        return B_NO_TRANSLATOR;
    }
    // Comes from new[] and passes to the caller, who must free it with delete[]. The order is the
    // roster's, not sorted by score.
    auto* list = new translator_info[found.size()];
    std::copy(found.begin(), found.end(), list);
    *outInfo = list;
    *outNumInfo = int32(found.size());
    return B_OK;
}

status_t BTranslatorRoster::GetAllTranslators(translator_id** outList, int32* outCount) {
    if (outList == nullptr || outCount == nullptr)
        return B_BAD_VALUE;
    std::lock_guard<std::mutex> guard(fPrivate->lock);
    // The extra element keeps the array from having length zero when the roster is empty; it is
    // not set and not counted. The caller owns the array.
    auto* list = new translator_id[fPrivate->entries.size() + 1];
    for (size_t i = 0; i < fPrivate->entries.size(); i++)
        list[i] = fPrivate->entries[i].id;
    *outList = list;
    *outCount = int32(fPrivate->entries.size());
    return B_OK;
}

status_t BTranslatorRoster::GetTranslatorInfo(translator_id forTranslator, const char** outName,
                                              const char** outInfo, int32* outVersion) {
    TranslatorRef ref = fPrivate->Find(forTranslator);
    if (ref.translator == nullptr)
        return B_NO_TRANSLATOR;
    // Each output is optional, so a caller can ask for just one of them.
    if (outName != nullptr)
        *outName = ref.translator->TranslatorName();
    if (outInfo != nullptr)
        *outInfo = ref.translator->TranslatorInfo();
    if (outVersion != nullptr)
        *outVersion = ref.translator->TranslatorVersion();
    return B_OK;
}

status_t BTranslatorRoster::GetInputFormats(translator_id forTranslator,
                                            const translation_format** outFormats, int32* outNumFormats) {
    return fPrivate->Formats(forTranslator, &BTranslator::InputFormats, outFormats, outNumFormats);
}

status_t BTranslatorRoster::GetOutputFormats(translator_id forTranslator,
                                             const translation_format** outFormats, int32* outNumFormats) {
    return fPrivate->Formats(forTranslator, &BTranslator::OutputFormats, outFormats, outNumFormats);
}

status_t BTranslatorRoster::Translate(BPositionIO* source, const translator_info* info, BMessage* ioExtension,
                                      BPositionIO* destination, uint32 wantOutType, uint32 hintType,
                                      const char* hintMIME) {
    if (source == nullptr || destination == nullptr)
        return B_BAD_VALUE;
    translator_info chosen;
    // The hints matter only here; with info given, the choice has already been made. Identify
    // leaves the source at its starting position, ready for the translation below.
    if (info == nullptr) {
        status_t status = Identify(source, ioExtension, &chosen, hintType, hintMIME, wantOutType);
        if (status != B_OK)
            return status;
        info = &chosen;
    }
    // The reference keeps the translator alive through the call, which runs without the roster's
    // lock.
    TranslatorRef ref = fPrivate->Find(info->translator);
    if (ref.translator == nullptr)
        return B_NO_TRANSLATOR;
    return ref.translator->Translate(source, info, ioExtension, wantOutType, destination);
}

status_t BTranslatorRoster::Translate(translator_id forTranslator, BPositionIO* source, BMessage* ioExtension,
                                      BPositionIO* destination, uint32 wantOutType) {
    if (source == nullptr || destination == nullptr)
        return B_BAD_VALUE;
    TranslatorRef ref = fPrivate->Find(forTranslator);
    if (ref.translator == nullptr)
        return B_NO_TRANSLATOR;
    // A translator's Translate works from what its Identify found, so it identifies first.
    off_t start = source->Position();
    if (start < 0)
        start = 0;
    translator_info info;
    memset(&info, 0, sizeof(info));
    // No hint is passed, since the caller has already named the translator.
    status_t status = ref.translator->Identify(source, nullptr, ioExtension, &info, wantOutType);
    // Identify may have read ahead, and Translate must start where the caller left the source.
    // This happens before the status check, so a refusal restores the position too.
    source->Seek(start, SEEK_SET);
    if (status != B_OK)
        return status;
    // Replaces whatever the translator wrote there with the id it has in this roster.
    info.translator = forTranslator;
    return ref.translator->Translate(source, &info, ioExtension, wantOutType, destination);
}

void BTranslatorRoster::ReleaseTranslatorState() {
    // Without the roster's lock: a translator may take its time, and its own lock guards its state.
    for (TranslatorRef& ref : fPrivate->Snapshot())
        ref.translator->ReleaseState();
}

int32 BTranslatorRoster::CountTranslators() const {
    std::lock_guard<std::mutex> guard(fPrivate->lock);
    return int32(fPrivate->entries.size());
}
