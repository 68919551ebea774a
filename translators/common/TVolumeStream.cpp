/*
 * Joins the files of a volume set into one read-only, seekable range of bytes. The constructor
 * lays the volumes end to end by their sizes and stops early at a missing one or, outside spanned
 * zips, after a short one; fSize covers just what was laid out. ReadAt maps an offset to a volume,
 * gets its stream from Open and records how far reads went. VolumeFailure turns those records into
 * the name of a volume, so its answer depends on the reads made before it.
 */
#include <translators/common/TVolumeStream.h>

#include <plugin/api/archive_protocol.h>
#include <translators/common/stream_io.h>

#include <storage/File.h>

#include <algorithm>
#include <sys/stat.h>

namespace {

std::string file_name(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

/// Whether the volume's name is one of a spanned zip's (name.z02, ..., name.zip).
bool names_a_zip_volume(const std::string& path) {
    const size_t dot = path.rfind('.');
    // The slash test rejects a dot in a folder name, as in /a.z01/file. The length test keeps rest
    // from being empty, which would pass as all digits; name.z02 leaves 02.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos || path.size() - dot < 3 ||
        (path[dot + 1] != 'z' && path[dot + 1] != 'Z'))
        return false;
    const std::string rest = path.substr(dot + 2);
    return rest == "ip" || rest == "IP" || rest.find_first_not_of("0123456789") == std::string::npos;
}

bool later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

} // namespace

std::unique_ptr<TVolumeStream> TVolumeStream::ForRequest(BPositionIO* source, const BMessage* ioExtension) {
    if (source == nullptr || ioExtension == nullptr)
        return nullptr;
    std::vector<std::string> further;
    const char* path = nullptr;
    for (int32 i = 0; ioExtension->FindString(kArchiveVolumeField, i, &path) == B_OK && path != nullptr; i++)
        further.emplace_back(path);
    const char* next = nullptr;
    if (ioExtension->FindString(kArchiveNextVolumeField, &next) != B_OK || next == nullptr)
        next = "";
    // A next name alone is enough for a stream: it lets a later failure name the volume expected
    // to follow.
    if (further.empty() && *next == '\0')
        return nullptr;
    return std::make_unique<TVolumeStream>(source, further, next);
}

// The stream keeps first as a bare pointer, so the source must outlive it. A negative Position
// counts as 0.
TVolumeStream::TVolumeStream(BPositionIO* first, const std::vector<std::string>& further,
                             const std::string& nextName)
    : fFirst(first), fFirstStart(std::max<off_t>(first->Position(), 0)), fBlamed(nextName) {
    Volume head;
    off_t size = 0;
    if (first->GetSize(&size) == B_OK && size > fFirstStart)
        head.size = size - fFirstStart;
    struct stat st;
    if (auto* node = dynamic_cast<BNode*>(first); node != nullptr && node->GetStat(&st) == B_OK)
        head.modified = st.st_mtim;
    fVolumes.push_back(std::move(head));
    // The volumes are looked at, not opened: a set of a hundred costs a hundred stat calls here, and
    // only the volumes a request reads are opened.
    // Info-ZIP's zip -s starts a header that does not fit on the next volume; every other tool fills
    // each volume but the last.
    const bool spannedZip = std::all_of(further.begin(), further.end(), names_a_zip_volume);
    for (const std::string& path : further) {
        const off_t expected = fVolumes.front().size;
        const Volume& previous = fVolumes.back();
        // A volume is judged only when another follows it, so the last may be short. With sizes
        // 100, 100, 60 and a fourth volume listed, the set ends at 260 and the third is blamed.
        if (fVolumes.size() > 1 && previous.size < expected && !spannedZip) {
            fBlamed = file_name(previous.path);
            fBlamedShort = true;
            break;
        }
        // Only the first short volume is kept. Sizes 100, 80, 100 put fShortEnd at 180, where the
        // third volume begins.
        if (fVolumes.size() > 1 && previous.size < expected && fShortEnd < 0) {
            fShortName = file_name(previous.path);
            fShortEnd = previous.start + previous.size;
        }
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            fBlamed = file_name(path);
            break;
        }
        Volume volume;
        volume.path = path;
        volume.start = previous.start + previous.size;
        volume.size = st.st_size;
        volume.modified = st.st_mtim;
        fVolumes.push_back(std::move(volume));
    }
    fSize = fVolumes.back().start + fVolumes.back().size;
}

TVolumeStream::~TVolumeStream() = default;

BPositionIO* TVolumeStream::Open(size_t index) {
    if (index == 0)
        return fFirst;
    Volume& volume = fVolumes[index];
    // The failed flag keeps a volume that would not open from being tried again at each read.
    if (volume.file == nullptr && !volume.failed) {
        auto file = std::make_unique<BFile>(volume.path.c_str(), B_READ_ONLY);
        if (file->InitCheck() == B_OK)
            volume.file = std::move(file);
        else
            volume.failed = true;
    }
    return volume.file.get();
}

ssize_t TVolumeStream::ReadAt(off_t position, void* buffer, size_t size) {
    if (position < 0)
        return B_BAD_VALUE;
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const off_t at = position + off_t(done);
        if (fShortEnd >= 0 && at >= fShortEnd)
            fReadPastShort = true;
        if (at >= fSize) {
            fReachedEnd = true;
            break;
        }
        // upper_bound finds the first volume that starts after at, so the one before it holds the
        // byte: with starts 0, 100 and 200, offset 150 gives index 1 and inVolume 50. Volume 0
        // starts at 0, so index cannot fall below it, and an empty volume is passed over because
        // the next shares its start.
        auto volume = std::upper_bound(fVolumes.begin(), fVolumes.end(), at,
                                       [](off_t offset, const Volume& v) { return offset < v.start; });
        const size_t index = size_t(std::distance(fVolumes.begin(), volume)) - 1;
        const Volume& here = fVolumes[index];
        BPositionIO* stream = Open(index);
        if (stream == nullptr) {
            // A volume that went between the look and the read is as missing as one never there.
            fBlamed = file_name(here.path);
            // The constructor may have set this for another volume, so it is cleared along with
            // the change of name.
            fBlamedShort = false;
            fReachedEnd = true;
            break;
        }
        const off_t inVolume = at - here.start;
        const size_t wanted = size_t(std::min<off_t>(off_t(size - done), here.size - inVolume));
        const off_t base = index == 0 ? fFirstStart : 0;
        const ssize_t got = read_fully(stream, base + inVolume, out + done, wanted);
        // Bytes already gathered come back as a short read; the error is reported only when it
        // strikes before the first byte.
        if (got < 0)
            return done > 0 ? ssize_t(done) : got;
        done += size_t(got);
        if (size_t(got) < wanted) {
            // The volume shrank since it was looked at.
            fBlamed = file_name(index == 0 ? std::string() : here.path);
            fBlamedShort = true;
            fReachedEnd = true;
            break;
        }
    }
    return ssize_t(done);
}

off_t TVolumeStream::Seek(off_t position, uint32 seekMode) {
    off_t base = 0;
    if (seekMode == SEEK_CUR)
        base = fPosition;
    else if (seekMode == SEEK_END)
        base = fSize;
    else if (seekMode != SEEK_SET)
        return B_BAD_VALUE;
    // Only a negative target is refused, and fPosition then stays put. A target past fSize is
    // accepted; reading there gives 0 bytes and marks the end as reached.
    if (base + position < 0)
        return B_BAD_VALUE;
    fPosition = base + position;
    return fPosition;
}

status_t TVolumeStream::GetSize(off_t* size) const {
    *size = fSize;
    return B_OK;
}

bool TVolumeStream::Identity(off_t start, FileIdentity* identity) const {
    if (!file_identity(fFirst, fFirstStart, identity))
        return false;
    for (const Volume& volume : fVolumes) {
        if (later(volume.modified, identity->modified))
            identity->modified = volume.modified;
    }
    identity->size = fSize;
    identity->start = start;
    return true;
}

// Suppose name.z02 is short. A request that read past it without running out of data blames
// name.z02; if the data also ran out and fBlamed holds name.z04, that one is named instead.
TArchiveFailure TVolumeStream::VolumeFailure(bool unread) const {
    // Data that ran out is the missing volume's fault; before that, what was read past a short volume
    // came out of place if that volume lost its end.
    if (fReadPastShort && !(fReachedEnd && !fBlamed.empty()))
        return TArchiveFailure(kCauseShortVolume, fShortName);
    if ((!fReachedEnd && !unread) || fBlamed.empty())
        return TArchiveFailure();
    return TArchiveFailure(fBlamedShort ? kCauseShortVolume : kCauseMissingVolume, fBlamed);
}
