#include <ini/TIniFileSection.h>

#include <algorithm>
#include <cstring>

TIniFileSection::TIniFileSection(int L, const char* name)
    : name(name, ini_section_name_length(name, L)), lineLength(std::max(L, 0)) {
    hash = ini_name_hash(this->name.data(), this->name.size());
}

TIniFileSection::~TIniFileSection() {
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
        delete *it;
}

TIniFilePair* TIniFileSection::FindPair(const char* key) const {
    size_t length = ini_cut_length(key, lineLength);
    return index.Find(key, length, ini_name_hash(key, length));
}

TIniFilePair* TIniFileSection::CreatePair(const char* key, const char* value) {
    return CreatePair(key, ini_cut_length(key, lineLength), value, ini_cut_length(value, lineLength));
}

TIniFilePair* TIniFileSection::CreatePair(const char* key, size_t keyLength, const char* value,
                                          size_t valueLength) {
    TIniFilePair* pair = TIniFilePair::Create(key, keyLength, value, valueLength);
    pairs.push_back(pair);
    // Appended last, so it becomes the indexed one only when its key is new.
    index.Insert(pair);
    return pair;
}

bool TIniFileSection::DeletePair(const char* key) {
    TIniFilePair* pair = FindPair(key);
    if (pair == nullptr)
        return false;
    index.Remove(pair);
    auto at = std::find(pairs.begin(), pairs.end(), pair);
    at = pairs.erase(at);
    // The next pair of the same key, if any, is now the first one.
    const char* removedKey = pair->Key();
    size_t removedLength = std::strlen(removedKey);
    for (auto it = at; it != pairs.end(); ++it) {
        const char* other = (*it)->Key();
        if ((*it)->NameHash() == pair->NameHash() &&
            ini_name_equal(other, std::strlen(other), removedKey, removedLength)) {
            index.Insert(*it);
            break;
        }
    }
    delete pair;
    return true;
}

void TIniFileSection::SetValue(const char* key, const char* value) {
    // A new pair is created with its value at once, so that the value shares the pair's block.
    if (TIniFilePair* pair = FindPair(key))
        pair->SetValue(value, ini_cut_length(value, lineLength));
    else
        CreatePair(key, value);
}

void TIniFileSection::AddComment(const char* text) {
    // One comment per line, each cut at L, so that ReadComment never needs more than L+1 bytes.
    for (;;) {
        const char* end = std::strchr(text, '\n');
        size_t length = end != nullptr ? size_t(end - text) : std::strlen(text);
        comments.Append(text, int32(std::min(length, size_t(lineLength))));
        comments.Append('\n', 1);
        if (end == nullptr)
            break;
        text = end + 1;
    }
}

bool TIniFileSection::ReadComment(char* buffer) {
    if (commentCursor >= comments.Length())
        return false;
    const char* start = comments.String() + commentCursor;
    const char* end = std::strchr(start, '\n');
    size_t length = size_t(end - start);
    std::memcpy(buffer, start, length);
    buffer[length] = '\0';
    commentCursor += int32(length) + 1;
    return true;
}

void TIniFileSection::EnumKeys(BList* out) const {
    for (TIniFilePair* pair : pairs)
        out->AddItem(const_cast<char*>(pair->Key()));
}
