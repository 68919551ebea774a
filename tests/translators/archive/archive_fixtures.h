#pragma once
// Fixtures for the archive translator tests: archives written with libarchive, and streams that
// misbehave in the ways real ones may.

#include <storage/File.h>
#include <support/DataIO.h>
#include <tests/support/file_contents.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

/// One entry of a fixture archive; a folder has no data.
struct FixtureEntry {
    std::string name;
    std::string data;
    bool folder = false;
};

/// Writes entries to path in libarchive's format formatName ("zip", "7zip", "pax", "newc", ...) through
/// the filter filterName ("gzip", "xz", ... or "" for none). options are libarchive write options.
/// Names are taken as raw bytes, or, with utf8Names, as UTF-8 text that the format may store in its own
/// encoding (libarchive reads names in the calling thread's locale). Returns libarchive's error text,
/// or "" on success.
std::string write_archive(const std::filesystem::path& path, const char* formatName, const char* filterName,
                          const std::vector<FixtureEntry>& entries, const char* options = nullptr,
                          bool utf8Names = false);

/// The entry names as libarchive itself reads them from path, in order, folders with a final "/".
std::vector<std::string> reference_names(const std::filesystem::path& path);

/// Deterministic bytes that do not compress, so that an entry spans many buffers.
std::string noise(size_t size, uint32 seed);

/// A read-only stream over a copy of some bytes that hands out at most a few bytes per read, a
/// different few each time, and counts what was asked of it.
class ChunkyIO : public BPositionIO {
public:
    explicit ChunkyIO(std::string bytes) : fBytes(std::move(bytes)) {}

    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t, const void*, size_t) override { return B_NOT_ALLOWED; }
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }
    status_t GetSize(off_t* size) const override;

    /// Bytes handed out so far, and the end of the furthest read.
    size_t BytesRead() const { return fBytesRead; }
    off_t FurthestRead() const { return fFurthest; }

private:
    std::string fBytes;
    off_t fPosition = 0;
    size_t fCall = 0;
    size_t fBytesRead = 0;
    off_t fFurthest = 0;
};

/// A destination that takes every byte it is given.
class StringIO : public BMallocIO {
public:
    std::string Bytes() const { return std::string(static_cast<const char*>(Buffer()), BufferLength()); }
};

/// A destination that refuses every write, like the unopened file the lister passes.
class RefusingIO : public BMallocIO {
public:
    ssize_t WriteAt(off_t, const void*, size_t) override { return B_NO_INIT; }
};

/// A file that counts the bytes read through it, across every stream of one test.
class CountingFile : public BFile {
public:
    CountingFile(const std::filesystem::path& path, std::atomic<size_t>* counter)
        : BFile(path.c_str(), B_READ_ONLY), fCounter(counter) {}
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override {
        ssize_t got = BFile::ReadAt(position, buffer, size);
        if (got > 0)
            *fCounter += size_t(got);
        return got;
    }

private:
    std::atomic<size_t>* fCounter;
};
