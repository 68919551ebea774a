#pragma once
/// The archive protocol spoken between the archive add-on and the archive translators, and the names a
/// host needs to follow an archive's listing. Every side includes this header; nothing else spells
/// these codes or field names.

#include <support/SupportDefs.h>

#include <string_view>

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
/// Optional bool field of a list request: hand the entries to the destination as they are read instead
/// of into kArchiveEntryField, so that the asker may use them while the listing goes on. Each write of
/// one or more bytes is then one record: kListedEntryRecord and an entry's name (as kArchiveEntryField
/// would hold it), or kListedNamesRecord and the text of kArchiveNamesField, written before the first
/// entry whose name needed it. Records come in archive order; a write that does not answer its size
/// ends the listing with that status. A translator that does not know the field fills ioExtension.
inline constexpr const char kArchiveStreamField[] = "Arc/stream";
/// The first byte of a streamed listing's records.
constexpr char kListedEntryRecord = 'E';
constexpr char kListedNamesRecord = 'N';
/// Optional string field of a list reply: the charset the translator read the names that the archive
/// does not mark in, and how sure it is ("CP866, sure", "CP866, unsure (CP1251 reads nearly as
/// well)"); absent when every name is ASCII or marked.
inline constexpr const char kArchiveNamesField[] = "Arc/names";
/// Int32 field of an extract request: the entry's index, counted from 0 in list order.
inline constexpr const char kArchiveTargetField[] = "Arc/target";
/// Optional string field of a list or extract request: the password to decrypt the archive's entries
/// with. A translator that finds no use for it ignores it; it never keeps it beyond the request.
inline constexpr const char kArchivePasswordField[] = "Arc/password";
/// Optional string field of every request (identify, list, extract), one value per volume: the
/// absolute paths of the volumes that follow the source in a volume set, in order. The translator reads
/// the source and these volumes as one stream, opening each volume when its reading reaches it.
inline constexpr const char kArchiveVolumeField[] = "Arc/volume";
/// Optional string field beside kArchiveVolumeField: the file name the volume after the last one would
/// have, which a translator names when the set's data runs out before the archive ends.
inline constexpr const char kArchiveNextVolumeField[] = "Arc/nextVolume";
/// Optional bool field of an extract request: instead of the entry's data, where its bytes lie in the
/// source when the archive keeps them as they are (stored, not encrypted). The translator then writes
/// nothing and answers B_OK with kArchiveDataStartField and kArchiveDataLengthField; an entry kept
/// otherwise gets no such fields. A translator that does not know the field extracts the entry.
inline constexpr const char kArchiveLocateField[] = "Arc/locate";
/// Int64 fields of a locate answer: where the entry's bytes begin, counted from where the source stood
/// when the request began, and how many there are.
inline constexpr const char kArchiveDataStartField[] = "Arc/dataStart";
inline constexpr const char kArchiveDataLengthField[] = "Arc/dataLength";

/// Name of the archive add-on's listing threads. A host waits for every thread of this name to end
/// to know that all kMsgAddEntry messages of the archives it offered have been posted.
inline constexpr const char kListingThreadName[] = "ZEPARAddThread";

/// Environment variable naming the charset (an iconv name such as "CP932") in which translators read
/// the entry names an archive does not mark; unset or empty, they decide per archive. A player's
/// option for the names sets it.
inline constexpr const char kNameCharsetVariable[] = "KESTRUNE_NAME_CHARSET";

/// Environment variable with how many archives deep the archive add-on expands archives inside
/// archives (0 for none, at most kMaxArchiveDepth); unset, kDefaultArchiveDepth. A player's option
/// sets it.
inline constexpr const char kArchiveDepthVariable[] = "KESTRUNE_ARCHIVE_DEPTH";
constexpr int32 kDefaultArchiveDepth = 4;
constexpr int32 kMaxArchiveDepth = 16;

/// String field a translator adds to ioExtension when a request fails: why, as the wording of its
/// kArchiveCauseField (failure_wording) followed by ": " and the translator's own words. Translators
/// that know no cause put their words alone.
inline constexpr const char kArchiveErrorField[] = "Arc/error";
/// Int32 field beside kArchiveErrorField: the failure's cause, a TArchiveCause.
inline constexpr const char kArchiveCauseField[] = "Arc/cause";

/// The wording of each cause of a failed extraction, listing or clean-up, as a host shows it. One text
/// per cause, so that a host that reads only the text can still tell them apart; details follow after
/// ": ". Only failure_wording below and hosts that print a fixed cause use them.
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
inline constexpr const char kReasonArchiveChanged[] = "the archive changed since it was listed";
inline constexpr const char kReasonArchiveGone[] = "the archive is gone";
inline constexpr const char kReasonImpossibleSize[] = "the archive declares an impossible size";
inline constexpr const char kReasonNoDescriptors[] = "out of file descriptors";
inline constexpr const char kReasonNoMemory[] = "out of memory";
inline constexpr const char kReasonNotRemoved[] = "extracted files could not be removed";
/// The password given does not decrypt the entry.
inline constexpr const char kReasonWrongPassword[] = "wrong password";
/// The archive is encrypted in a way the translator cannot decrypt; the details name it ("7z
/// encryption is not supported here"). Told once per archive, by its listing.
inline constexpr const char kReasonEncryptionUnsupported[] = "encrypted";
/// A volume of a set is not there; the details name it.
inline constexpr const char kReasonMissingVolume[] = "missing volume";
/// A volume of a set ends before the others' size; the details name it.
inline constexpr const char kReasonShortVolume[] = "short volume";
/// An archive inside archives lies deeper than the add-on expands; the details say how deep.
inline constexpr const char kReasonNestedTooDeep[] = "archive nested too deep";

/// Why an extraction, a listing or a clean-up failed. The numbers travel on the wire (kArchiveCauseField
/// from translators, kCauseField in kMsgEntryFailed): a cause keeps its number for ever, new ones are
/// added at the end.
enum TArchiveCause : int32 {
    /// No cause given (an older translator or add-on): the text alone says why.
    kCauseUnknown = 0,
    kCauseDamaged = 1,
    kCauseEncrypted = 2,
    kCauseUnsupported = 3,
    kCauseTruncated = 4,
    kCauseNoSpace = 5,
    kCauseNameTooLong = 6,
    kCausePermission = 7,
    kCauseWorkFolder = 8,
    kCauseNotArchive = 9,
    kCauseNoEntries = 10,
    /// The file at the archive's path is no longer the one that was listed (replaced, rewritten).
    kCauseArchiveChanged = 11,
    /// Nothing is at the archive's path any more, or nothing that can be read as a file.
    kCauseArchiveGone = 12,
    /// An entry says it is larger than any file can be.
    kCauseImpossibleSize = 13,
    /// The process or the system ran out of file descriptors.
    kCauseNoDescriptors = 14,
    kCauseNoMemory = 15,
    /// A clean-up left extracted files behind (the next start removes them).
    kCauseNotRemoved = 16,
    /// The password given does not decrypt the entry.
    kCauseWrongPassword = 17,
    /// Encryption the translator cannot undo (7z AES, RAR).
    kCauseEncryptionUnsupported = 18,
    /// A volume of a set is not there.
    kCauseMissingVolume = 19,
    /// A volume of a set is shorter than the others.
    kCauseShortVolume = 20,
    /// An archive inside archives lies deeper than the add-on goes.
    kCauseNestedTooDeep = 21,
};

/// The words for `cause`: one of the kReason texts; empty for kCauseUnknown and numbers this build
/// does not know.
constexpr const char* failure_wording(int32 cause) {
    switch (cause) {
    case kCauseDamaged:
        return kReasonDamaged;
    case kCauseEncrypted:
        return kReasonEncrypted;
    case kCauseUnsupported:
        return kReasonUnsupported;
    case kCauseTruncated:
        return kReasonTruncated;
    case kCauseNoSpace:
        return kReasonNoSpace;
    case kCauseNameTooLong:
        return kReasonNameTooLong;
    case kCausePermission:
        return kReasonPermission;
    case kCauseWorkFolder:
        return kReasonWorkFolder;
    case kCauseNotArchive:
        return kReasonNotArchive;
    case kCauseNoEntries:
        return kReasonNoEntries;
    case kCauseArchiveChanged:
        return kReasonArchiveChanged;
    case kCauseArchiveGone:
        return kReasonArchiveGone;
    case kCauseImpossibleSize:
        return kReasonImpossibleSize;
    case kCauseNoDescriptors:
        return kReasonNoDescriptors;
    case kCauseNoMemory:
        return kReasonNoMemory;
    case kCauseNotRemoved:
        return kReasonNotRemoved;
    case kCauseWrongPassword:
        return kReasonWrongPassword;
    case kCauseEncryptionUnsupported:
        return kReasonEncryptionUnsupported;
    case kCauseMissingVolume:
        return kReasonMissingVolume;
    case kCauseShortVolume:
        return kReasonShortVolume;
    case kCauseNestedTooDeep:
        return kReasonNestedTooDeep;
    default:
        return "";
    }
}

/// The cause of a failure text: what comes before its first ": ", or all of it.
inline constexpr std::string_view failure_cause(std::string_view text) {
    return text.substr(0, text.find(": "));
}
