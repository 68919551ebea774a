#pragma once
/// TVolumeStream: the volumes of a set (name.part1.rar, name.part2.rar, ...; name.7z.001, ...) read as
/// one stream, so that a translator reads a set as it reads one file.

#include <translators/common/file_identity.h>

#include <plugin/api/archive_failure.h>

#include <app/Message.h>
#include <support/DataIO.h>

#include <memory>
#include <string>
#include <vector>

class BFile;

/// The request's source, from its position on, followed by the volumes the request names (their paths
/// in kArchiveVolumeField), each opened only when a read reaches it. Every volume before the last is
/// expected to be as long as the first, as split, 7z -v and rar cut them: a shorter one ends the set
/// after it, since what follows would be read at the wrong place. A spanned zip's volumes may be
/// shorter (Info-ZIP's zip -s starts a header that does not fit on the next volume): that set reads
/// on, and a request that fails once it read past such a volume, before its data ran out, blames that
/// volume.
///
/// When a read reaches the end of the set, the stream remembers it: a request that then fails did so
/// because a volume is missing or short, and VolumeFailure() names that volume.
///
/// Not thread-safe: one request reads it.
class TVolumeStream : public BPositionIO {
public:
    /// The stream over source and the volumes ioExtension names, or null when it names none.
    static std::unique_ptr<TVolumeStream> ForRequest(BPositionIO* source, const BMessage* ioExtension);

    TVolumeStream(BPositionIO* first, const std::vector<std::string>& further, const std::string& nextName);
    ~TVolumeStream() override;

    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t, const void*, size_t) override { return B_NOT_ALLOWED; }
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }
    status_t GetSize(off_t* size) const override;

    /// The first volume's identity, with the size of the whole set and the latest modification time
    /// of its volumes, so that a session kept for the set is dropped when any volume changes.
    bool Identity(off_t start, FileIdentity* identity) const;

    /// After a read reached the end of the set: the failure that names the volume to blame ("missing
    /// volume: name.part3.rar", "short volume: name.part2.rar"); "" before, or when nothing is known
    /// to follow (unset). With unread, whether or not a read got that far (a format that finds its
    /// headers lie past the end may fail without reading there).
    TArchiveFailure VolumeFailure(bool unread = false) const;

private:
    struct Volume {
        std::string path;
        off_t start = 0;
        off_t size = 0;
        timespec modified = {};
        std::unique_ptr<BFile> file;
        bool failed = false;
    };

    /// The stream of volume index, opening it when first needed; null when it cannot be opened.
    BPositionIO* Open(size_t index);

    BPositionIO* fFirst;
    off_t fFirstStart = 0;
    std::vector<Volume> fVolumes;
    off_t fSize = 0;
    off_t fPosition = 0;
    // The volume to name when the data runs out, and whether it is short rather than missing.
    std::string fBlamed;
    bool fBlamedShort = false;
    bool fReachedEnd = false;
    // The first volume with headers of its own shorter than the first, where it ends, and whether a
    // read went past it.
    std::string fShortName;
    off_t fShortEnd = -1;
    bool fReadPastShort = false;
};
