#pragma once
/// The listing thread of one archive: asks the archive's translator for the entry list and posts one
/// virtual entry path per entry to the host, in entry order. It deletes itself when done.

#include <base/TThread.h>
#include <translation/TranslationDefs.h>

#include <cstdint>
#include <string>

class THarboArchive;

class TAddThread : public vornak::TThread {
public:
    /// A suspended listing thread named "ZEPARAddThread" that deletes itself after its run.
    TAddThread(THarboArchive* owner, const char* archivePath, translator_id translatorId);

    /// The kernel thread, or the negative status of a failed spawn.
    thread_id Thread() const { return threadId; }

protected:
    /// Lists the archive and posts its entries; 0 when every entry was posted, -1 otherwise.
    int32 Execute() override;

private:
    /// The archive's path as the host gave it; any length.
    std::string archivePath;
    translator_id translatorId;
    /// The plug-in that started the thread; it waits for the thread before it goes away.
    THarboArchive* owner;
    /// The owner's stop ticket when the listing was asked for: any later stop request stops it.
    uint32 stopTicket;
};
