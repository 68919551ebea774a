/*
 * Makes the test archives and the streams that the translator tests read them through.
 * write_archive builds an archive with libarchive from a list of entries, and reference_names
 * reads one back with libarchive to give the order to compare against. noise supplies repeatable
 * filler, and ChunkyIO serves bytes in small uneven pieces while it keeps count of them.
 */
#include <tests/translators/archive/archive_fixtures.h>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>

std::string write_archive(const std::filesystem::path& path, const char* formatName, const char* filterName,
                          const std::vector<FixtureEntry>& entries, const char* options, bool utf8Names) {
    // A locale that cannot be created leaves the thread's own in place, and nothing is restored at
    // the end.
    locale_t utf8 = utf8Names ? newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr)) : locale_t(nullptr);
    locale_t saved = utf8 != locale_t(nullptr) ? uselocale(utf8) : locale_t(nullptr);
    struct archive* a = archive_write_new();
    std::string error;
    // Keeps the first error only, since later ones tend to follow from it. Warnings pass:
    // ARCHIVE_WARN is -20, so ARCHIVE_FAILED at -25 counts as an error.
    auto check = [&](int code) {
        if (code < ARCHIVE_WARN && error.empty())
            error = archive_error_string(a) ? archive_error_string(a) : "libarchive failed";
        return error.empty();
    };
    // Order matters: options go to the format and filter already chosen, and all must be set
    // before the file is opened.
    if (check(archive_write_set_format_by_name(a, formatName)) &&
        (filterName[0] == '\0' || check(archive_write_add_filter_by_name(a, filterName))) &&
        (options == nullptr || check(archive_write_set_options(a, options))) &&
        check(archive_write_open_filename(a, path.c_str()))) {
        for (const FixtureEntry& fixture : entries) {
            struct archive_entry* entry = archive_entry_new();
            archive_entry_set_pathname(entry, fixture.name.c_str());
            archive_entry_set_filetype(entry, fixture.folder ? AE_IFDIR : AE_IFREG);
            archive_entry_set_perm(entry, fixture.folder ? 0755 : 0644);
            archive_entry_set_size(entry, la_int64_t(fixture.data.size()));
            archive_entry_set_mtime(entry, 1700000000, 0);
            bool ok = check(archive_write_header(a, entry));
            // A short write may leave no error text, so it is passed to check as fatal, which then
            // falls back on a fixed message.
            if (ok && !fixture.data.empty() &&
                archive_write_data(a, fixture.data.data(), fixture.data.size()) !=
                    la_ssize_t(fixture.data.size()))
                check(ARCHIVE_FATAL);
            archive_entry_free(entry);
            if (!error.empty())
                break;
        }
        // Closing writes what a format leaves for the end, such as a zip's central directory, so
        // it can fail too.
        check(archive_write_close(a));
    }
    archive_write_free(a);
    // The thread must stop using the locale before it is freed.
    if (utf8 != locale_t(nullptr)) {
        uselocale(saved);
        freelocale(utf8);
    }
    return error;
}

std::vector<std::string> reference_names(const std::filesystem::path& path) {
    std::vector<std::string> names;
    struct archive* a = archive_read_new();
    archive_read_support_filter_all(a);
    archive_read_support_format_all(a);
    if (archive_read_open_filename(a, path.c_str(), 10240) == ARCHIVE_OK) {
        struct archive_entry* entry;
        // Stops at the first result other than ARCHIVE_OK, so a damaged archive gives the names
        // before the damage, and one that cannot be opened gives none.
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
            const char* name = archive_entry_pathname(entry);
            std::string text = name != nullptr ? name : "";
            // Adds the slash only where it is missing: "album" and "album/" both become "album/".
            if (archive_entry_filetype(entry) == AE_IFDIR && (text.empty() || text.back() != '/'))
                text += '/';
            names.push_back(text);
        }
    }
    archive_read_free(a);
    return names;
}

std::string noise(size_t size, uint32 seed) {
    std::string bytes(size, '\0');
    // The + 1 gives seed 0 a state of 1; from a state of 0 the shifts below would yield nothing
    // but zeros.
    uint32 state = seed * 2654435761u + 1;
    for (char& c : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = char(state >> 24);
    }
    return bytes;
}

ssize_t ChunkyIO::ReadAt(off_t position, void* buffer, size_t size) {
    // Must come before the cast to size_t, which would turn a negative position into a huge one.
    if (position < 0)
        return B_BAD_VALUE;
    if (size_t(position) >= fBytes.size() || size == 0)
        return 0;
    // 1 to 13 bytes, varying from call to call.
    size_t chunk = 1 + (fCall++ * 7) % 13;
    size_t count = std::min({size, chunk, fBytes.size() - size_t(position)});
    memcpy(buffer, fBytes.data() + position, count);
    fBytesRead += count;
    fFurthest = std::max(fFurthest, position + off_t(count));
    return ssize_t(count);
}

// A mode other than SEEK_SET and SEEK_CUR counts from the end. A refused seek leaves the position
// alone; one past the end is accepted, and ReadAt then returns 0.
off_t ChunkyIO::Seek(off_t position, uint32 seekMode) {
    off_t base = seekMode == SEEK_SET ? 0 : seekMode == SEEK_CUR ? fPosition : off_t(fBytes.size());
    if (base + position < 0)
        return B_BAD_VALUE;
    fPosition = base + position;
    return fPosition;
}

status_t ChunkyIO::GetSize(off_t* size) const {
    *size = off_t(fBytes.size());
    return B_OK;
}
