#pragma once
/// The archive protocol spoken between the archive add-on and the archive translators, and the names a
/// host needs to follow an archive's listing. Every side includes this header; nothing else spells
/// these codes or field names.

#include <support/SupportDefs.h>

/// Output type of a list request: the translator puts one kArchiveEntryField value per entry, in
/// archive order, into the ioExtension message; a listing that fails part way still puts the entries
/// before the failure, then kArchiveErrorField ("truncated archive: after entry 3: ..."). The
/// destination takes no data: a write of zero bytes to it is the listing's stop point, and when that
/// write answers B_CANCELED the translator ends the listing with B_CANCELED and tells nothing.
constexpr uint32 kArchiveListType = 'ArcL';
/// Output type of an extract request: the translator writes the data of the entry whose index
/// kArchiveTargetField gives into the destination stream.
constexpr uint32 kArchiveExtractType = 'ArcE';

/// String field, one value per entry: the entry's name inside the archive, folders separated by "/".
inline constexpr const char kArchiveEntryField[] = "Arc/entry";
/// Optional string field of a list reply: the charset the translator read the names that the archive
/// does not mark in, and how sure it is ("CP866, sure", "CP866, unsure (CP1251 reads nearly as
/// well)"); absent when every name is ASCII or marked.
inline constexpr const char kArchiveNamesField[] = "Arc/names";
/// Int32 field of an extract request: the entry's index, counted from 0 in list order.
inline constexpr const char kArchiveTargetField[] = "Arc/target";

/// Name of the archive add-on's listing threads. A host waits for every thread of this name to end
/// to know that all kMsgAddEntry messages of the archives it offered have been posted.
inline constexpr const char kListingThreadName[] = "ZEPARAddThread";

/// Environment variable naming the charset (an iconv name such as "CP932") in which translators read
/// the entry names an archive does not mark; unset or empty, they decide per archive. A player's
/// option for the names sets it.
inline constexpr const char kNameCharsetVariable[] = "KESTRUNE_NAME_CHARSET";

/// String field a translator adds to ioExtension when a request fails: why, as one of the kReason
/// texts below, optionally followed by ": " and the translator's own words.
inline constexpr const char kArchiveErrorField[] = "Arc/error";

/// The causes of a failed extraction or listing, as a host shows them. One text per cause, so that a
/// host can tell them apart; details follow after ": ".
inline constexpr const char kReasonDamaged[] = "damaged data or checksum mismatch";
inline constexpr const char kReasonEncrypted[] = "encrypted, a password is needed";
inline constexpr const char kReasonUnsupported[] = "unsupported compression method";
inline constexpr const char kReasonTruncated[] = "truncated archive";
inline constexpr const char kReasonNoSpace[] = "not enough space";
inline constexpr const char kReasonNameTooLong[] = "name too long for the file system";
inline constexpr const char kReasonPermission[] = "permission denied";
inline constexpr const char kReasonWorkFolder[] = "the work folder cannot be used";
inline constexpr const char kReasonNotArchive[] = "not an archive";
inline constexpr const char kReasonNoEntries[] = "the archive lists no entries";
