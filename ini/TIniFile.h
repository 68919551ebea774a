#pragma once
/// TIniFile: an INI settings text held as an in-memory document, bound to a file or a stream.
///
/// Binding (a constructor or SetTo) loads the whole text; reads and edits then work on memory, edits
/// mark the document dirty, and Flush writes it back in one fixed layout. Unset, rebinding and the
/// destructor call Flush(false). Section and key names match without regard to ASCII letter case;
/// with duplicates every lookup finds the first.
///
/// Reading: a line ends at a line feed (a carriage return before it is dropped) or after L bytes;
/// leading white space is skipped and empty lines ignored. ";" starts a comment, "[" a section head
/// (name up to the first "]"), anything else is a pair split at its first "=" (no "=": empty key,
/// the line is the value). Names, keys, values and comments are trimmed. What stands before the first
/// head belongs to the global section "_TIniF_GlobalSec".
///
/// Writing, per section: "[ name ]" (not for the global section), "; comment" lines, "key = value"
/// lines, one empty line; every line ends with a line feed. The stream then ends where the text ends.
///
/// Texts from callers: a name, key, value or comment longer than L bytes is cut at L bytes, when
/// stored and when looked up (comments line by line); so every text read back fits a buffer of L+1
/// bytes. The global section's own name is never cut. A line length below 0 counts as 0.
///
/// Without a current section (unbound, bound to a folder, or after its last section was deleted) the
/// key, value and comment operations do nothing: reads and lookups answer false, writes are dropped
/// and leave the document clean.
///
/// Typed values go through the standard string streams with the classic locale. A value text that
/// does not parse as the requested type (or not wholly, for the four numbers of a colour) leaves the
/// output unchanged; the result is still true, since the key exists.

#include <ini/TIniFileSection.h>

#include <interface/GraphicsDefs.h>
#include <storage/File.h>
#include <support/DataIO.h>
#include <support/List.h>

#include <string>
#include <vector>

class BDirectory;
class BEntry;
struct entry_ref;

class TIniFile {
public:
    /// Binds to a caller's stream (not owned), as SetTo(stream, L).
    TIniFile(BPositionIO* stream, int L);
    /// Binds to the file name in folder, as SetTo(folder, name, openMode, L).
    TIniFile(const BDirectory* folder, const char* name, uint32 openMode, int L);
    /// Binds to the file at path, as SetTo(path, openMode, L).
    TIniFile(const char* path, uint32 openMode, int L);
    /// Binds to the entry's file, as SetTo(entry, openMode, L).
    TIniFile(const BEntry* entry, uint32 openMode, int L);
    /// Binds to the referenced file, as SetTo(ref, openMode, L).
    TIniFile(const entry_ref* ref, uint32 openMode, int L);
    /// An unbound document: no stream, no sections, no current section until SetTo.
    explicit TIniFile(int L);
    /// Flushes pending edits (Flush(false)) and drops the document.
    virtual ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    /// Makes the first section of that name current, appending a new empty one when there is none.
    /// Always true; does not mark the document dirty.
    virtual bool ChangeSection(const char* name);
    /// Deletes the first matching pair of the current section; false when there is none.
    virtual bool DeleteKey(const char* key);
    /// Deletes the first matching section; false when there is none. Deleting "_TIniF_GlobalSec"
    /// (exactly so written) leaves an empty global section at the front.
    virtual bool DeleteSection(const char* name);
    /// Appends to out the keys of the current section, in document order; the texts belong to the
    /// document and live until their pair is deleted or the document unbound.
    virtual void EnumKeys(BList* out);
    /// Appends to out every section name, global section included, in document order.
    virtual void EnumSections(BList* out);
    /// Writes the whole document from the start of the stream when it is dirty or force is true,
    /// then makes the stream end there. True when the document was written; false when there is no
    /// stream, nothing to write, or the stream refused the text (the document then stays dirty).
    virtual bool Flush(bool force);
    /// Whether the current section holds the key.
    virtual bool KeyExists(const char* key);
    /// Copies the current section's next comment into buffer (L+1 bytes); false after the last.
    virtual bool ReadComment(char* buffer);
    /// Copies the value (L+1 bytes at most, NUL included) into buffer; false when the key is missing.
    virtual bool ReadValue(const char* key, char* buffer);
    /// Reads "1"/"0" (any integer text that parses as a bool); false when the key is missing.
    virtual bool ReadValue(const char* key, bool* out);
    /// Reads a decimal integer; false when the key is missing.
    virtual bool ReadValue(const char* key, long* out);
    /// Reads a decimal integer; false when the key is missing.
    virtual bool ReadValue(const char* key, long long* out);
    /// Reads a floating-point number; false when the key is missing.
    virtual bool ReadValue(const char* key, float* out);
    /// Reads four integers (red, green, blue, alpha) and keeps the low 8 bits of each; false when
    /// the key is missing.
    virtual bool ReadValue(const char* key, rgb_color* out);
    /// Whether a section of that name exists.
    virtual bool SectionExists(const char* name);
    /// Binds to the referenced file; returns BFile::SetTo's status (the document is bound and
    /// loaded, with only the global section, even when the file could not be opened). A FIFO,
    /// socket or device (or a link to one) is not opened at all: B_BAD_TYPE.
    virtual status_t SetTo(const entry_ref* ref, uint32 openMode, int L);
    /// Binds to the entry's file; as the entry_ref form.
    virtual status_t SetTo(const BEntry* entry, uint32 openMode, int L);
    /// Binds to the file at path; as the entry_ref form.
    virtual status_t SetTo(const char* path, uint32 openMode, int L);
    /// Binds to the file name in folder; as the entry_ref form.
    virtual status_t SetTo(const BDirectory* folder, const char* name, uint32 openMode, int L);
    /// Binds to a caller's stream (not owned); always B_OK.
    virtual status_t SetTo(BPositionIO* stream, int L);
    /// Flushes pending edits, drops the document and closes the file: no stream, no sections.
    virtual void Unset();
    /// Adds a comment (one per line of text) to the current section.
    virtual void WriteComment(const char* text);
    /// Sets the value of the key in the current section, creating the pair at its end when needed;
    /// an existing key keeps the letter case it was stored with.
    virtual void WriteValue(const char* key, const char* value);
    /// Writes "1" or "0".
    virtual void WriteValue(const char* key, bool value);
    /// Writes the value in decimal.
    virtual void WriteValue(const char* key, long value);
    /// Writes the value in decimal.
    virtual void WriteValue(const char* key, long long value);
    /// Writes the value widened to double, 6 significant digits ("0.5", "1e+06").
    virtual void WriteValue(const char* key, float value);
    /// Writes "red green blue alpha" in decimal ("255 128 0 255").
    virtual void WriteValue(const char* key, rgb_color value);

    /// The first section whose name matches, or null.
    TIniFileSection* FindSection(const char* name);
    /// A new empty section inserted at index (-1, or any index outside the list, appends).
    /// Does not mark the document dirty.
    TIniFileSection* CreateSection(const char* name, int index);

    /// The section the key, value and comment operations address, or null.
    TIniFileSection* CurrentSection() const { return currentSection; }
    /// The number of sections, global section included.
    int32 CountSections() const { return int32(sections.size()); }
    /// The section at index (0 to CountSections() - 1), in document order.
    TIniFileSection* SectionAt(int32 index) const { return sections[size_t(index)]; }

protected:
    /// Resets the document for line length L and loads the stream (no stream: nothing to load).
    void Init(int L);
    /// The parser: reads the stream from its start into sections.
    void Load();
    /// Writes text and one line feed (during Flush).
    void WriteLine(const char* text);
    /// Deletes every section, last to first.
    void DestroyVar();

private:
    status_t Bind(status_t status, BPositionIO* stream, int L);
    void Put(const char* text, size_t length);
    void DrainOut();
    template <class T> void WriteNumber(const char* key, T value);
    template <class T> bool ReadNumber(const char* key, T* out);

    bool dirty = false;
    int32 lineLength = 0;
    BFile ownFile;
    std::vector<TIniFileSection*> sections;
    BPositionIO* stream = nullptr;
    TIniFileSection* currentSection = nullptr;
    TIniNameIndex<TIniFileSection> sectionIndex;

    // Flush's staging buffer, so that the stream sees a few large writes.
    std::string out;
    off_t outWritten = 0;
    bool outFailed = false;
};
