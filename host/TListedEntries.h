#pragma once
/// The entries of one archive as its add-on posted them, kept compactly: a listing of a million
/// entries must not cost a string per field per entry.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// One entry of an archive as its add-on posted it.
struct TListedEntry {
    /// The virtual entry path (902's file name).
    std::string path;
    /// The in-archive path, empty when the add-on sent none.
    std::string entryPath;
    /// A folder entry: listed, never a track.
    bool folder = false;
};

/// An archive's entries in the order posted. Each entry is one record in blocks of bytes that never
/// move: its in-archive path, and its virtual entry path less what it shares with the others (the
/// part before its last two folders, the same for every entry of an add-on that names entries
/// <archive>/<index>/<name>) and less the end it shares with the in-archive path (the file name).
/// Nothing here depends on that naming: any path is kept whole when it shares nothing.
class TListedEntries {
public:
    TListedEntries() = default;
    TListedEntries(TListedEntries&&) noexcept = default;
    TListedEntries& operator=(TListedEntries&&) noexcept = default;
    TListedEntries(const TListedEntries&) = delete;
    TListedEntries& operator=(const TListedEntries&) = delete;

    /// Adds the next entry.
    void Add(std::string_view path, std::string_view entryPath, bool folder);
    /// The number of entries.
    size_t size() const { return fRecords.size(); }
    bool empty() const { return fRecords.empty(); }

    /// Entry i's virtual entry path.
    std::string Path(size_t i) const;
    /// Entry i's in-archive path; empty when the add-on sent none. Valid while the table lives.
    std::string_view EntryPath(size_t i) const;
    /// Whether entry i is a folder entry.
    bool Folder(size_t i) const;
    /// Entry i as a value.
    TListedEntry Entry(size_t i) const { return TListedEntry{Path(i), std::string(EntryPath(i)), Folder(i)}; }

private:
    /// A record's fields, read from its bytes.
    struct TFields {
        std::string_view entryPath;
        std::string_view middle;
        size_t tail = 0;
        bool prefixed = false;
        bool folder = false;
    };
    TFields Read(size_t i) const;
    /// Room for bytes more in the last block; a new block when it has none.
    char* Room(size_t bytes);

    /// What the virtual entry paths begin with: the first one's part before its last two folders.
    std::string fPrefix;
    /// The records; each points into a block.
    std::deque<const char*> fRecords;
    std::vector<std::unique_ptr<char[]>> fBlocks;
    size_t fUsed = 0;
    size_t fBlockSize = 0;
};
