/*
 * The lowercased file extension picks one TagLib file class, and the tag it exposes goes to a
 * helper for its kind of picture storage. The helpers choose one picture, copy its bytes out and
 * name its type through suffix_for. The copy is needed because the tags and pictures belong to the
 * TagLib file object, which is gone when read_embedded_picture returns. On false, bytes and suffix
 * are left as the caller passed them.
 */
#include <host/album/embedded_picture.h>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <cctype>

namespace {

// Takes what follows the last dot of the whole path, so "a/Song.FLAC" gives "flac" and a path
// without a dot gives an empty suffix, which matches no kind.
std::string lower_suffix(const std::string& path) {
    size_t dot = path.rfind('.');
    std::string suffix = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    for (char& c : suffix)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return suffix;
}

// Either the declared MIME type or the leading bytes are enough, so a JPEG whose type is missing
// or oddly written is still named "jpg". PNG is tested first and wins when the two disagree.
std::string suffix_for(const TagLib::String& mimeType, const TagLib::ByteVector& data) {
    if (mimeType == "image/png" || data.startsWith(TagLib::ByteVector("\x89PNG", 4)))
        return "png";
    if (mimeType == "image/jpeg" || mimeType == "image/jpg" ||
        data.startsWith(TagLib::ByteVector("\xFF\xD8", 2)))
        return "jpg";
    return "img";
}

/// The front cover among FLAC-style picture blocks, else the first.
bool take_flac_pictures(const TagLib::List<TagLib::FLAC::Picture*>& pictures, std::string& bytes,
                        std::string& suffix) {
    const TagLib::FLAC::Picture* chosen = nullptr;
    for (const TagLib::FLAC::Picture* picture : pictures) {
        // The first picture is held as a fallback, and only a front cover can replace it. With
        // types other, back, front, the first is taken, the second passed over, and the third ends
        // the search.
        if (chosen == nullptr || picture->type() == TagLib::FLAC::Picture::FrontCover) {
            chosen = picture;
            if (picture->type() == TagLib::FLAC::Picture::FrontCover)
                break;
        }
    }
    // Only the chosen picture is looked at here: if it has no data the answer is false, and the
    // caller can go on to its next source.
    if (chosen == nullptr || chosen->data().isEmpty())
        return false;
    bytes.assign(chosen->data().data(), chosen->data().size());
    suffix = suffix_for(chosen->mimeType(), chosen->data());
    return true;
}

// Follows the same choice as take_flac_pictures, over ID3v2 frames. A null tag means the file has
// none and gives false, so callers pass the pointer on unchecked.
bool take_id3v2(TagLib::ID3v2::Tag* tag, std::string& bytes, std::string& suffix) {
    if (tag == nullptr)
        return false;
    const TagLib::ID3v2::AttachedPictureFrame* chosen = nullptr;
    for (const TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
        // The frame list is typed by the base class, so a frame of another class yields null from
        // the cast and is skipped.
        auto picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (picture != nullptr &&
            (chosen == nullptr || picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)) {
            chosen = picture;
            if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
                break;
        }
    }
    if (chosen == nullptr || chosen->picture().isEmpty())
        return false;
    bytes.assign(chosen->picture().data(), chosen->picture().size());
    suffix = suffix_for(chosen->mimeType(), chosen->picture());
    return true;
}

bool take_xiph(TagLib::Ogg::XiphComment* comment, std::string& bytes, std::string& suffix) {
    return comment != nullptr && take_flac_pictures(comment->pictureList(), bytes, suffix);
}

} // namespace

bool read_embedded_picture(const std::string& path, std::string& bytes, std::string& suffix) {
    const std::string kind = lower_suffix(path);
    const char* name = path.c_str();
    // Read-only, without the audio properties: only the tags are wanted.
    if (kind == "flac") {
        // The three sources are tried in order and the first to yield a picture ends the search:
        // FLAC's own picture blocks, then the Vorbis comment, then an ID3v2 tag.
        TagLib::FLAC::File file(name, false);
        return file.isValid() &&
               (take_flac_pictures(file.pictureList(), bytes, suffix) ||
                take_xiph(file.xiphComment(), bytes, suffix) || take_id3v2(file.ID3v2Tag(), bytes, suffix));
    }
    if (kind == "mp3") {
        TagLib::MPEG::File file(name, false);
        return file.isValid() && take_id3v2(file.ID3v2Tag(), bytes, suffix);
    }
    if (kind == "ogg" || kind == "oga") {
        TagLib::Ogg::Vorbis::File file(name, false);
        return file.isValid() && take_xiph(file.tag(), bytes, suffix);
    }
    if (kind == "opus") {
        TagLib::Ogg::Opus::File file(name, false);
        return file.isValid() && take_xiph(file.tag(), bytes, suffix);
    }
    if (kind == "wav") {
        TagLib::RIFF::WAV::File file(name, false);
        return file.isValid() && take_id3v2(file.ID3v2Tag(), bytes, suffix);
    }
    if (kind == "aif" || kind == "aiff") {
        TagLib::RIFF::AIFF::File file(name, false);
        return file.isValid() && take_id3v2(file.tag(), bytes, suffix);
    }
    if (kind == "m4a" || kind == "mp4") {
        TagLib::MP4::File file(name, false);
        // The item is looked up only once it is known to exist. MP4 covers carry a format but no
        // front or back role, so the first is used.
        if (!file.isValid() || file.tag() == nullptr || !file.tag()->contains("covr"))
            return false;
        TagLib::MP4::CoverArtList covers = file.tag()->item("covr").toCoverArtList();
        if (covers.isEmpty() || covers.front().data().isEmpty())
            return false;
        const TagLib::MP4::CoverArt& cover = covers.front();
        bytes.assign(cover.data().data(), cover.data().size());
        suffix = cover.format() == TagLib::MP4::CoverArt::PNG    ? "png"
                 : cover.format() == TagLib::MP4::CoverArt::JPEG ? "jpg"
                                                                 : "img";
        return true;
    }
    return false;
}
