#pragma once
/// The archive protocol spoken between the archive add-on and the archive translators, and the names a
/// host needs to follow an archive's listing. Every side includes this header; nothing else spells
/// these codes or field names.

#include <support/SupportDefs.h>

/// Output type of a list request: the translator puts one kArchiveEntryField value per entry, in
/// archive order, into the ioExtension message. The destination stream is never written.
constexpr uint32 kArchiveListType = 'ArcL';
/// Output type of an extract request: the translator writes the data of the entry whose index
/// kArchiveTargetField gives into the destination stream.
constexpr uint32 kArchiveExtractType = 'ArcE';

/// String field, one value per entry: the entry's name inside the archive, folders separated by "/".
inline constexpr const char kArchiveEntryField[] = "Arc/entry";
/// Int32 field of an extract request: the entry's index, counted from 0 in list order.
inline constexpr const char kArchiveTargetField[] = "Arc/target";

/// Name of the archive add-on's listing threads. A host waits for every thread of this name to end
/// to know that all kMsgAddEntry messages of the archives it offered have been posted.
inline constexpr const char kListingThreadName[] = "ZEPARAddThread";
