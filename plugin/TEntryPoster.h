#pragma once
/// Posts a listing's entries to the host as a listing thread gets them: one kMsgAddEntry per entry, in
/// entry order, in bursts, and never too far ahead of the host's admission.

#include <support/SupportDefs.h>

#include <string>
#include <string_view>

class BMessage;
class THarboArchive;

class TEntryPoster {
public:
    /// Posts the entries of the archive at archivePath (as the host named it) for owner.
    TEntryPoster(THarboArchive* owner, const std::string& archivePath);
    ~TEntryPoster();
    TEntryPoster(const TEntryPoster&) = delete;
    TEntryPoster& operator=(const TEntryPoster&) = delete;

    /// One record of a streamed listing (kListedEntryRecord or kListedNamesRecord and its text).
    /// B_CANCELED once the add-on closes; B_BAD_DATA for a record of another kind.
    status_t Take(char kind, std::string_view text);
    /// The next entry's name.
    status_t Queue(std::string_view name);
    /// The charset verdict, for the first entry queued after it.
    status_t SetCharset(std::string_view verdict);
    /// Posts what is queued; B_CANCELED once the add-on closes.
    status_t Flush();
    /// Entries posted so far.
    int32 Posted() const { return fPosted; }

private:
    void Post(const char* name, bool withCharset);
    /// Waits while many posted entries wait for their admission, for a host that admits meanwhile.
    void KeepBacklogSmall();

    THarboArchive* fOwner;
    const std::string& fArchivePath;
    /// The message every post reuses; its fields are replaced per entry.
    BMessage* fMessage;
    int32 fPosted = 0;
    /// The queued names, each ended by a NUL.
    std::string fBurst;
    int32 fInBurst = 0;
    std::string fCharset;
    /// The queued entry the charset goes with; -1 for none.
    int32 fCharsetAt = -1;
    /// False once the host admitted nothing for a while: it admits only once the listing ended.
    bool fHostAdmits = true;
};
