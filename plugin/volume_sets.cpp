#include <plugin/volume_sets.h>

#include <plugin/api/archive_protocol.h>

#include <app/Message.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <sys/stat.h>

namespace {

// More volumes than any tool makes, so that a folder of oddly named files cannot make a listing
// look at files without end.
constexpr int kMaxVolumes = 10000;

bool is_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ends_with_nocase(const std::string& text, const char* suffix, size_t* at) {
    const std::string tail(suffix);
    if (text.size() < tail.size())
        return false;
    *at = text.size() - tail.size();
    for (size_t i = 0; i < tail.size(); i++) {
        if (std::tolower(static_cast<unsigned char>(text[*at + i])) != tail[i])
            return false;
    }
    return true;
}

// The run of digits that ends at end (exclusive) in text: its start, or npos when there is none.
size_t digits_before(const std::string& text, size_t end) {
    size_t start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1])))
        start--;
    return start == end || end - start > 6 ? std::string::npos : start;
}

std::string padded(int number, size_t width) {
    char text[16];
    snprintf(text, sizeof(text), "%0*d", int(width), number);
    return text;
}

std::string file_name(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// One naming scheme: volume number n (1 the first) of the set whose names differ in what name makes.
struct Scheme {
    std::string lead;
    int number = 0;
    std::function<std::string(int)> name;
};

// The volumes 2, 3, ... that are there, and the name of the first that is not.
void gather(const Scheme& scheme, TVolumeSet* set) {
    int n = 2;
    for (; n < kMaxVolumes; n++) {
        const std::string path = scheme.name(n);
        if (!is_file(path))
            break;
        set->further.push_back(path);
    }
    set->nextName = file_name(scheme.name(n));
}

// Reads the path's name as a volume of one of the schemes; false when it is none.
bool scheme_of(const std::string& path, Scheme* scheme) {
    size_t at = 0;
    // name.partN.rar
    if (ends_with_nocase(path, ".rar", &at)) {
        const size_t start = digits_before(path, at);
        size_t partAt = 0;
        if (start != std::string::npos && ends_with_nocase(path.substr(0, start), ".part", &partAt)) {
            const std::string base = path.substr(0, start);
            const std::string tail = path.substr(at);
            const size_t width = at - start;
            scheme->number = std::stoi(path.substr(start, width));
            scheme->name = [base, tail, width](int n) { return base + padded(n, width) + tail; };
            scheme->lead = scheme->name(1);
            return true;
        }
        // name.rar, name.r00, name.r01, ... (then .s00 after .r99): only a set when name.r00 is there.
        const std::string base = path.substr(0, at);
        const bool upper = path[at + 1] == 'R';
        auto name = [base, upper](int n) {
            if (n == 1)
                return base + (upper ? ".RAR" : ".rar");
            const int index = n - 2;
            return base + "." + char((upper ? 'R' : 'r') + index / 100) + padded(index % 100, 2);
        };
        if (!is_file(name(2)))
            return false;
        scheme->number = 1;
        scheme->name = name;
        scheme->lead = path;
        return true;
    }
    // name.r00 ... name.r99 (only with name.rar beside it, old RAR's first volume)
    if (path.size() > 4 && path[path.size() - 4] == '.' &&
        (path[path.size() - 3] == 'r' || path[path.size() - 3] == 'R') &&
        digits_before(path, path.size()) == path.size() - 2) {
        const std::string base = path.substr(0, path.size() - 4);
        const bool upper = path[path.size() - 3] == 'R';
        scheme->number = std::stoi(path.substr(path.size() - 2)) + 2;
        scheme->name = [base, upper](int n) {
            if (n == 1)
                return base + (upper ? ".RAR" : ".rar");
            return base + "." + char(upper ? 'R' : 'r') + padded(n - 2, 2);
        };
        scheme->lead = scheme->name(1);
        return true;
    }
    // name.z01, name.z02, ..., name.zip: zip's spanned set, opened by its .zip, which is its last volume.
    if (path.size() > 4 && path[path.size() - 4] == '.' &&
        (path[path.size() - 3] == 'z' || path[path.size() - 3] == 'Z') &&
        digits_before(path, path.size()) == path.size() - 2) {
        const std::string base = path.substr(0, path.size() - 4);
        scheme->number = std::stoi(path.substr(path.size() - 2)) + 1;
        scheme->name = [base](int n) { return base + ".z" + padded(n - 1, 2); };
        scheme->lead = base + (path[path.size() - 3] == 'Z' ? ".ZIP" : ".zip");
        return true;
    }
    // name.001, name.002, ...: a byte split.
    if (path.size() > 4 && path[path.size() - 4] == '.' &&
        digits_before(path, path.size()) == path.size() - 3) {
        const std::string base = path.substr(0, path.size() - 3);
        scheme->number = std::stoi(path.substr(path.size() - 3));
        scheme->name = [base](int n) { return base + padded(n, 3); };
        scheme->lead = scheme->name(1);
        // A lone name.001 is no set; nothing tells it from any file that merely ends so.
        return scheme->number > 1 || (scheme->number == 1 && is_file(scheme->name(2)));
    }
    return false;
}

} // namespace

TVolumeRole volume_role(const std::string& path, TVolumeSet* set) {
    *set = TVolumeSet();
    size_t at = 0;
    if (ends_with_nocase(path, ".zip", &at)) {
        // A spanned zip is played from its .zip, which holds the central directory; the volumes
        // before it are name.z01, name.z02, ...
        const std::string base = path.substr(0, at);
        const bool upper = path[at + 1] == 'Z';
        auto volume = [base, upper](int n) { return base + (upper ? ".Z" : ".z") + padded(n, 2); };
        if (!is_file(volume(1)))
            return TVolumeRole::kNone;
        set->first = volume(1);
        int n = 2;
        for (; n < 100 && is_file(volume(n)); n++)
            set->further.push_back(volume(n));
        // The .zip comes last; a gap before it is the missing volume.
        set->nextName = file_name(volume(n));
        if (n == 100 || !is_file(volume(n + 1))) {
            set->further.push_back(path);
            set->nextName.clear();
        }
        return TVolumeRole::kLead;
    }
    Scheme scheme;
    if (!scheme_of(path, &scheme))
        return TVolumeRole::kNone;
    if (scheme.number > 1) {
        if (is_file(scheme.lead))
            set->first = scheme.lead;
        else if (scheme.number == 2)
            set->missingLead = file_name(scheme.lead);
        return TVolumeRole::kLater;
    }
    set->first = path;
    gather(scheme, set);
    return TVolumeRole::kLead;
}

void add_volume_fields(const TVolumeSet& set, BMessage* ioExtension) {
    for (const std::string& volume : set.further)
        ioExtension->AddString(kArchiveVolumeField, volume.c_str());
    if (!set.nextName.empty())
        ioExtension->AddString(kArchiveNextVolumeField, set.nextName.c_str());
}
