/*
 * Picks the decoder by comparing addresses, so format must be the very pointer find_archive_format
 * gives, not a copy of what it points to.
 */
#include <translators/archive/TStreamDecoder.h>

#include <translators/archive/TBunzipper.h>
#include <translators/archive/TInflater.h>
#include <translators/archive/TUnxzer.h>

std::unique_ptr<TStreamDecoder> make_stream_decoder(const ArchiveFormat* format) {
    if (format == find_archive_format("application/gzip"))
        return std::make_unique<TInflater>();
    if (format == find_archive_format("application/x-bzip2"))
        return std::make_unique<TBunzipper>();
    if (format == find_archive_format("application/x-xz"))
        return std::make_unique<TUnxzer>();
    return nullptr;
}
