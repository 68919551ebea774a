#pragma once
/// TIniFileSection: one section of an INI document: its name, its comment lines and its pairs.
///
/// Names and keys match without regard to ASCII letter case; with duplicates, every lookup finds the
/// first in document order. Texts longer than the line length L are cut at L bytes: names, keys and
/// values when stored and when looked up, comments line by line. The global section's own name
/// ("_TIniF_GlobalSec") is never cut.

#include <ini/TIniFilePair.h>
#include <ini/TIniNameIndex.h>

#include <support/List.h>
#include <support/String.h>

#include <string>
#include <vector>

class TIniFileSection {
public:
    /// An empty section for a document of line length L (below 0 counts as 0).
    explicit TIniFileSection(int L, const char* name = "");
    ~TIniFileSection();
    TIniFileSection(const TIniFileSection&) = delete;
    TIniFileSection& operator=(const TIniFileSection&) = delete;

    /// The section name; the pointer stays valid as long as the section lives.
    const char* Name() const { return name.c_str(); }

    /// The first pair whose key matches, or null.
    TIniFilePair* FindPair(const char* key) const;
    /// Appends a new pair, even when the key exists already.
    TIniFilePair* CreatePair(const char* key, const char* value);
    /// Deletes the first matching pair; false when there is none.
    bool DeletePair(const char* key);
    /// Sets the value of the first matching pair, creating the pair at the end when there is none.
    void SetValue(const char* key, const char* value);

    /// Appends one comment per line of text (a line feed in text starts another comment).
    void AddComment(const char* text);
    /// Copies the next comment into buffer (L+1 bytes suffice); false after the last one.
    bool ReadComment(char* buffer);
    /// Appends to out a pointer to each key, in document order.
    void EnumKeys(BList* out) const;

    /// The number of pairs, duplicates included.
    int32 CountPairs() const { return int32(pairs.size()); }
    /// The pair at index (0 to CountPairs() - 1), in document order.
    TIniFilePair* PairAt(int32 index) const { return pairs[size_t(index)]; }
    /// All comments, each followed by one line feed.
    const BString& Comments() const { return comments; }

    /// Hash of the name for the document's index.
    uint32 NameHash() const { return hash; }
    /// The name the document's index compares.
    const char* IndexName() const { return Name(); }

private:
    friend class TIniFile;

    /// CreatePair with texts of known length, already cut to L (the parser knows them).
    TIniFilePair* CreatePair(const char* key, size_t keyLength, const char* value, size_t valueLength);

    std::string name;
    uint32 hash;
    int32 commentCursor = 0;
    int32 lineLength;
    std::vector<TIniFilePair*> pairs;
    TIniNameIndex<TIniFilePair> index;
    BString comments;
};
