/*
 * Keeps an INI document in memory as an ordered list of sections, with an index that leads from a
 * name to the first section bearing it. A SetTo flushes and drops the old document, binds the new
 * stream and parses it; the key calls then work on the current section, which ChangeSection
 * selects. Edits change memory and set dirty, and Flush writes the whole document back. Unset and
 * the destructor flush too, so a stream the caller passes in must outlive the binding.
 */
#include <ini/TIniFile.h>

#include <ini/TIniLineReader.h>

#include <base/zstring.h>

#include <storage/Node.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <locale>
#include <sstream>

namespace {

// Flush hands the stream pieces of about this size.
constexpr size_t kFlushBlock = 64 * 1024;

} // namespace

// SetTo begins with Unset, which may flush, so the constructors rely on stream being null before
// their bodies run. The status SetTo returns is dropped here.
TIniFile::TIniFile(BPositionIO* stream, int L) {
    SetTo(stream, L);
}

TIniFile::TIniFile(const BDirectory* folder, const char* name, uint32 openMode, int L) {
    SetTo(folder, name, openMode, L);
}

TIniFile::TIniFile(const char* path, uint32 openMode, int L) {
    SetTo(path, openMode, L);
}

TIniFile::TIniFile(const BEntry* entry, uint32 openMode, int L) {
    SetTo(entry, openMode, L);
}

TIniFile::TIniFile(const entry_ref* ref, uint32 openMode, int L) {
    SetTo(ref, openMode, L);
}

// Without a stream Load creates no section, not even the global one, so the key calls do nothing
// until ChangeSection makes one.
TIniFile::TIniFile(int L) {
    Init(L);
}

TIniFile::~TIniFile() {
    // Has to come before DestroyVar, which deletes the sections it writes.
    Flush(false);
    DestroyVar();
}

// Binding and release

namespace {

/// A FIFO, socket or device would block the read or never end it, so it is refused (B_BAD_TYPE) from
/// its metadata, before the file is opened; a link to one counts as one. A missing file passes, for
/// the open modes that create it.
template <typename... Where> status_t refuse_special_node(Where... where) {
    BNode node(where...);
    struct stat st;
    // Directories pass as well; Load then leaves them unread.
    if (node.InitCheck() == B_OK && node.GetStat(&st) == B_OK && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return B_BAD_TYPE;
    return B_OK;
}

} // namespace

status_t TIniFile::SetTo(const entry_ref* ref, uint32 openMode, int L) {
    // Unsaved changes must be written before the open below: the new file may be the old one, and
    // would otherwise be parsed in its former state.
    Unset();
    const status_t refused = refuse_special_node(ref);
    // A refused node is not opened, but Bind still runs and hands the refusal back as the status.
    return Bind(refused != B_OK ? refused : ownFile.SetTo(ref, openMode), &ownFile, L);
}

status_t TIniFile::SetTo(const BEntry* entry, uint32 openMode, int L) {
    Unset();
    const status_t refused = refuse_special_node(entry);
    return Bind(refused != B_OK ? refused : ownFile.SetTo(entry, openMode), &ownFile, L);
}

status_t TIniFile::SetTo(const char* path, uint32 openMode, int L) {
    Unset();
    const status_t refused = refuse_special_node(path);
    return Bind(refused != B_OK ? refused : ownFile.SetTo(path, openMode), &ownFile, L);
}

status_t TIniFile::SetTo(const BDirectory* folder, const char* name, uint32 openMode, int L) {
    Unset();
    const status_t refused = refuse_special_node(folder, name);
    return Bind(refused != B_OK ? refused : ownFile.SetTo(folder, name, openMode), &ownFile, L);
}

status_t TIniFile::SetTo(BPositionIO* stream, int L) {
    Unset();
    return Bind(B_OK, stream, L);
}

status_t TIniFile::Bind(status_t status, BPositionIO* newStream, int L) {
    // Bound even when the file did not open: the document then holds only the global section.
    stream = newStream;
    Init(L);
    return status;
}

// lineLength is set before Load, which uses it for the line reader and for each section it
// creates. dirty can be cleared because Unset has flushed the old document by then.
void TIniFile::Init(int L) {
    dirty = false;
    lineLength = std::max(L, 0);
    Load();
    currentSection = FindSection(kIniGlobalSectionName);
}

// The order matters: Flush needs both the sections and the open stream, so the file is closed
// after it.
void TIniFile::Unset() {
    Flush(false);
    DestroyVar();
    ownFile.Unset();
    stream = nullptr;
    currentSection = nullptr;
}

void TIniFile::DestroyVar() {
    for (auto it = sections.rbegin(); it != sections.rend(); ++it)
        delete *it;
    sections.clear();
    // The index points to the sections just deleted, so it is emptied with the list.
    sectionIndex.Clear();
    currentSection = nullptr;
}

// The parser

void TIniFile::Load() {
    if (stream == nullptr)
        return;
    // A directory can be opened as a BFile but has no text; the document is then left without
    // sections.
    if (auto* file = dynamic_cast<BFile*>(stream); file != nullptr && file->IsDirectory())
        return;

    // Created first, so that it heads the list and takes the pairs and comments that stand before
    // any header.
    TIniFileSection* reading = CreateSection(kIniGlobalSectionName, -1);
    stream->Seek(0, SEEK_SET);

    TIniLineReader reader(stream, size_t(lineLength));
    // Grown to the longest line met; a line is never longer than L.
    std::string lineBuffer, keyBuffer, valueBuffer;
    const char* text;
    size_t length;
    while (reader.Next(&text, &length)) {
        // From here on the line is a C string: a NUL byte ends it.
        lineBuffer.assign(text, length);
        // Both buffers are kept at one size, a full line plus its NUL, so any part of the line
        // fits into either.
        if (keyBuffer.size() < length + 1) {
            keyBuffer.resize(length + 1);
            valueBuffer.resize(length + 1);
        }
        // Fetched anew for each line, since the assign and resize above may move the storage.
        char* line = lineBuffer.data();
        char* key = keyBuffer.data();
        char* value = valueBuffer.data();

        trimleft(line, line);
        if (line[0] == '\0')
            continue;
        if (line[0] == ';') {
            // Positions count from 1, so 2 skips the semicolon; the length 0 asks for the rest of
            // the line.
            mid(line, line, 2, 0);
            trim(line, line);
            reading->AddComment(line);
        } else if (line[0] == '[') {
            // For "[ab]" p is 4, and 2 characters are taken from position 2. "[]" and a header
            // without "]" give an empty name, and text after the bracket is ignored.
            int p = instr(line, "]", 1);
            if (p > 2)
                mid(key, line, 2, p - 2);
            else
                key[0] = '\0';
            trim(key, key);
            // A repeated header starts a further section of that name, which receives the lines
            // below it, while lookups by name still find the first.
            reading = CreateSection(key, -1);
        } else {
            // For "size=10" p is 5: the key is the 4 characters before it, the value starts at 6.
            // "=10" has an empty key. Without "=" p is 0 and the whole line becomes the value of
            // an empty key.
            int p = instr(line, "=", 1);
            int keyLength = 0;
            if (p > 1) {
                mid(key, line, 1, p - 1);
                keyLength = trim(key, key);
            } else {
                key[0] = '\0';
            }
            mid(value, line, p == 0 ? 1 : p + 1, 0);
            int valueLength = trim(value, value);
            reading->CreatePair(key, size_t(keyLength), value, size_t(valueLength));
        }
    }
    // Growth by doubling leaves up to half of each list unused; a loaded document rarely grows much.
    for (TIniFileSection* section : sections)
        section->pairs.shrink_to_fit();
}

// Sections

TIniFileSection* TIniFile::FindSection(const char* name) {
    size_t length = ini_section_name_length(name, lineLength);
    return sectionIndex.Find(name, length, ini_name_hash(name, length));
}

// A negative index, or one at or past the end, appends. The list owns the new section.
TIniFileSection* TIniFile::CreateSection(const char* name, int index) {
    auto* section = new TIniFileSection(lineLength, name);
    if (index < 0 || size_t(index) >= sections.size()) {
        sections.push_back(section);
        // The result can be ignored when appending: a section that already holds the name stands
        // earlier and rightly keeps it.
        sectionIndex.Insert(section);
        return section;
    }
    sections.insert(sections.begin() + index, section);
    // The new section wins the name unless a section of that name stands before it.
    if (!sectionIndex.Insert(section)) {
        TIniFileSection* first = sectionIndex.Find(section->name.data(), section->name.size(), section->hash);
        auto at = std::find(sections.begin(), sections.end(), first);
        // The older holder is searched after the insertion. Inserting at 1 where it stood at 1
        // pushes it to 2, so the new section takes the name; inserting behind it leaves the index
        // alone.
        if (at - sections.begin() > index)
            sectionIndex.Replace(section);
    }
    return section;
}

// Creates the section when it is not found. That alone does not set dirty, so a new section
// reaches the stream with a later edit or a forced Flush.
bool TIniFile::ChangeSection(const char* name) {
    currentSection = FindSection(name);
    if (currentSection == nullptr)
        currentSection = CreateSection(name, -1);
    return true;
}

bool TIniFile::SectionExists(const char* name) {
    return FindSection(name) != nullptr;
}

bool TIniFile::DeleteSection(const char* name) {
    TIniFileSection* section = FindSection(name);
    if (section == nullptr)
        return false;
    // The index leads to the first section of a name, so the next holder can only stand behind the
    // erased one; the search starts there and hands the name to the nearest.
    auto at = sections.erase(std::find(sections.begin(), sections.end(), section));
    sectionIndex.Remove(section);
    for (; at != sections.end(); ++at) {
        if ((*at)->hash == section->hash && ini_name_equal((*at)->name.data(), (*at)->name.size(),
                                                           section->name.data(), section->name.size())) {
            sectionIndex.Insert(*at);
            break;
        }
    }

    // The global section is emptied instead of lost: a fresh one goes to the front. Replace is
    // used because the loop above may have given the name to a later duplicate.
    if (std::strcmp(name, kIniGlobalSectionName) == 0) {
        auto* global = new TIniFileSection(lineLength, kIniGlobalSectionName);
        sections.insert(sections.begin(), global);
        sectionIndex.Replace(global);
    }
    // Compared by name as well as by pointer, so that the selection also leaves a duplicate of the
    // deleted section. It moves to the front section, the global one in a loaded document.
    std::string argument(name, ini_section_name_length(name, lineLength));
    if (currentSection == section || (currentSection != nullptr && currentSection->name == argument))
        currentSection = sections.empty() ? nullptr : sections.front();

    // Deleted last: the code above still reads its name and hash, and the name argument may itself
    // point into it, as the names from EnumSections do.
    delete section;
    dirty = true;
    return true;
}

// The list receives the sections' own names, not copies: the caller must not free or change them,
// and they end with their section. Duplicates are listed too.
void TIniFile::EnumSections(BList* out) {
    for (TIniFileSection* section : sections)
        out->AddItem(const_cast<char*>(section->Name()));
}

// Keys and comments of the current section

bool TIniFile::KeyExists(const char* key) {
    return currentSection != nullptr && currentSection->FindPair(key) != nullptr;
}

bool TIniFile::DeleteKey(const char* key) {
    if (currentSection == nullptr || !currentSection->DeletePair(key))
        return false;
    dirty = true;
    return true;
}

void TIniFile::EnumKeys(BList* out) {
    if (currentSection != nullptr)
        currentSection->EnumKeys(out);
}

bool TIniFile::ReadComment(char* buffer) {
    return currentSection != nullptr && currentSection->ReadComment(buffer);
}

void TIniFile::WriteComment(const char* text) {
    if (currentSection == nullptr)
        return;
    currentSection->AddComment(text);
    dirty = true;
}

// The writer

bool TIniFile::Flush(bool force) {
    if (stream == nullptr)
        return false;
    // False also means that there was nothing to write, so a caller cannot take it for a failure
    // by itself.
    if (!dirty && !force)
        return false;
    if (stream->Seek(0, SEEK_SET) != 0)
        return false;

    out.clear();
    // Put appends before it checks the size, so there is some room beyond the block.
    out.reserve(kFlushBlock + 256);
    outWritten = 0;
    outFailed = false;
    for (TIniFileSection* section : sections) {
        // The global section has no header. It has to stand first, or its pairs would be read back
        // as part of the section above them.
        if (section->name != kIniGlobalSectionName) {
            Put("[ ", 2);
            Put(section->name.data(), section->name.size());
            WriteLine(" ]");
        }
        const char* comments = section->comments.String();
        const char* end = comments + section->comments.Length();
        while (comments < end) {
            const char* feed = static_cast<const char*>(std::memchr(comments, '\n', size_t(end - comments)));
            Put("; ", 2);
            // The + 1 takes the stored newline along, so this is Put and not WriteLine. The search
            // above relies on every comment ending in a newline.
            Put(comments, size_t(feed - comments) + 1);
            comments = feed + 1;
        }
        section->commentCursor = section->comments.Length();
        for (TIniFilePair* pair : section->pairs) {
            Put(pair->Key(), std::strlen(pair->Key()));
            Put(" = ", 3);
            WriteLine(pair->Value());
        }
        // The blank line only separates sections for the reader; Load skips it.
        WriteLine("");
    }
    DrainOut();
    // Swapped with an empty string to give the memory back, which clear() would keep.
    std::string().swap(out);
    // dirty stays set on a failure, so the next Flush writes the document again.
    if (outFailed)
        return false;

    // The new text may be shorter than the old one; nothing of the old may follow it.
    if (stream->SetSize(outWritten) != B_OK) {
        // A stream that cannot be resized is accepted if it is no longer than the new text: 400
        // bytes written over 300 pass, over 500 they fail.
        off_t size;
        if (stream->GetSize(&size) != B_OK || size > outWritten)
            return false;
    }
    dirty = false;
    return true;
}

void TIniFile::WriteLine(const char* text) {
    Put(text, std::strlen(text));
    Put("\n", 1);
}

void TIniFile::Put(const char* text, size_t length) {
    // Checked after the append, so a long value goes out in one piece with what was waiting.
    out.append(text, length);
    if (out.size() >= kFlushBlock)
        DrainOut();
}

void TIniFile::DrainOut() {
    size_t done = 0;
    while (!outFailed && done < out.size()) {
        // Write may take just part of the block, hence the loop. A result of 0 counts as a
        // failure, as the loop would otherwise never end.
        ssize_t wrote = stream->Write(out.data() + done, out.size() - done);
        if (wrote <= 0)
            outFailed = true;
        else
            done += size_t(wrote);
    }
    // Counts the bytes the stream accepted; Flush cuts the stream to this size. After a failure
    // further text is dropped unwritten.
    outWritten += off_t(done);
    out.clear();
}

// Values

void TIniFile::WriteValue(const char* key, const char* value) {
    if (currentSection == nullptr)
        return;
    currentSection->SetValue(key, value);
    // Set even when the value is the same as before.
    dirty = true;
}

template <class T> void TIniFile::WriteNumber(const char* key, T value) {
    if (currentSection == nullptr)
        return;
    std::ostringstream text;
    // The classic locale keeps "." as the decimal point and leaves out digit grouping, whatever
    // the program's locale, so the number can be read back anywhere.
    text.imbue(std::locale::classic());
    text << value;
    currentSection->SetValue(key, text.str().c_str());
    dirty = true;
}

void TIniFile::WriteValue(const char* key, bool value) {
    // Without boolalpha a bool is written as 1 or 0, the form ReadNumber expects.
    WriteNumber(key, value);
}

void TIniFile::WriteValue(const char* key, long value) {
    WriteNumber(key, value);
}

void TIniFile::WriteValue(const char* key, long long value) {
    WriteNumber(key, value);
}

void TIniFile::WriteValue(const char* key, float value) {
    // The stream's default of six significant digits hides the widening: 0.1f is written as 0.1.
    WriteNumber(key, double(value));
}

void TIniFile::WriteValue(const char* key, rgb_color value) {
    if (currentSection == nullptr)
        return;
    std::ostringstream text;
    text.imbue(std::locale::classic());
    // Cast to int because a stream would print an 8-bit component as a character. The order is
    // red, green, blue, alpha, as in "255 128 0 255".
    text << int(value.red) << ' ' << int(value.green) << ' ' << int(value.blue) << ' ' << int(value.alpha);
    currentSection->SetValue(key, text.str().c_str());
    dirty = true;
}

bool TIniFile::ReadValue(const char* key, char* buffer) {
    TIniFilePair* pair = currentSection != nullptr ? currentSection->FindPair(key) : nullptr;
    // buffer is left untouched when the key is missing, so a default put there beforehand
    // survives.
    if (pair == nullptr)
        return false;
    std::strcpy(buffer, pair->Value());
    return true;
}

// True means that the key exists, not that its value is a number: for "abc" it returns true and
// leaves *out alone, so the caller should set a default first.
template <class T> bool TIniFile::ReadNumber(const char* key, T* out) {
    TIniFilePair* pair = currentSection != nullptr ? currentSection->FindPair(key) : nullptr;
    if (pair == nullptr)
        return false;
    std::istringstream text(pair->Value());
    text.imbue(std::locale::classic());
    // Read into a local, because a failed extraction may store 0 in its target and would wipe out
    // the caller's default.
    T value;
    if (text >> value)
        *out = value;
    return true;
}

bool TIniFile::ReadValue(const char* key, bool* out) {
    // Only 1 and 0 are taken; for a word such as "true" the extraction fails and *out keeps its
    // value.
    return ReadNumber(key, out);
}

bool TIniFile::ReadValue(const char* key, long* out) {
    return ReadNumber(key, out);
}

bool TIniFile::ReadValue(const char* key, long long* out) {
    return ReadNumber(key, out);
}

bool TIniFile::ReadValue(const char* key, float* out) {
    return ReadNumber(key, out);
}

bool TIniFile::ReadValue(const char* key, rgb_color* out) {
    TIniFilePair* pair = currentSection != nullptr ? currentSection->FindPair(key) : nullptr;
    if (pair == nullptr)
        return false;
    std::istringstream text(pair->Value());
    text.imbue(std::locale::classic());
    // Wider than the components, since extraction into 8-bit variables would read single
    // characters instead of numbers.
    int32 red, green, blue, alpha;
    // All four numbers must be there: "255 128 0" leaves *out unchanged, though the result is
    // still true.
    if (text >> red >> green >> blue >> alpha)
        *out = rgb_color{uint8(red), uint8(green), uint8(blue), uint8(alpha)};
    return true;
}
