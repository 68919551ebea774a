/*
 * Translates in two steps, from a library's error code to a cause and from a cause to the status a
 * translator returns. Each step is a linear search through a constant table, and a default answers
 * when no row matches, so neither lookup can fail. ENOMEM from the system, for example, becomes
 * kCauseNoMemory and then B_NO_MEMORY.
 */
#include <translators/common/failure_causes.h>

#include <cerrno>
#include <iterator>
#include <zip.h>

namespace {

// The source is part of the key because the two number ranges overlap: EPERM and ZIP_ER_MULTIDISK
// are both 1 but lead to different causes.
struct TCauseRow {
    TErrorSource source;
    int code;
    TArchiveCause cause;
};

// Several codes may share a cause, but a pair of source and code should appear once, since the
// search stops at the first match.
constexpr TCauseRow kCauses[] = {
    {TErrorSource::kSystem, ENOMEM, kCauseNoMemory},
    {TErrorSource::kSystem, EMFILE, kCauseNoDescriptors},
    {TErrorSource::kSystem, ENFILE, kCauseNoDescriptors},
    {TErrorSource::kSystem, ENOSPC, kCauseNoSpace},
    {TErrorSource::kSystem, EDQUOT, kCauseNoSpace},
    {TErrorSource::kSystem, EFBIG, kCauseNoSpace},
    {TErrorSource::kSystem, EACCES, kCausePermission},
    {TErrorSource::kSystem, EPERM, kCausePermission},
    {TErrorSource::kSystem, ENAMETOOLONG, kCauseNameTooLong},
    {TErrorSource::kSystem, EIO, kCauseDamaged},
    {TErrorSource::kLibzip, ZIP_ER_NOPASSWD, kCauseEncrypted},
    {TErrorSource::kLibzip, ZIP_ER_WRONGPASSWD, kCauseWrongPassword},
    {TErrorSource::kLibzip, ZIP_ER_ENCRNOTSUPP, kCauseEncryptionUnsupported},
    {TErrorSource::kLibzip, ZIP_ER_COMPNOTSUPP, kCauseUnsupported},
    {TErrorSource::kLibzip, ZIP_ER_MULTIDISK, kCauseUnsupported},
    {TErrorSource::kLibzip, ZIP_ER_EOF, kCauseTruncated},
    {TErrorSource::kLibzip, ZIP_ER_CRC, kCauseDamaged},
    {TErrorSource::kLibzip, ZIP_ER_ZLIB, kCauseDamaged},
    {TErrorSource::kLibzip, ZIP_ER_INCONS, kCauseDamaged},
    {TErrorSource::kLibzip, ZIP_ER_COMPRESSED_DATA, kCauseDamaged},
    {TErrorSource::kLibzip, ZIP_ER_MEMORY, kCauseNoMemory},
    {TErrorSource::kLibzip, ZIP_ER_NOZIP, kCauseNotArchive},
};

struct TStatusRow {
    TArchiveCause cause;
    status_t status;
};

// Causes left out, such as kCauseDamaged, kCauseNoSpace and kCausePermission, all return
// B_BAD_DATA, so a caller tells them apart only by the cause itself.
constexpr TStatusRow kStatuses[] = {
    {kCauseEncrypted, B_NOT_ALLOWED},
    {kCauseWrongPassword, B_NOT_ALLOWED},
    {kCauseEncryptionUnsupported, B_NOT_ALLOWED},
    {kCauseMissingVolume, B_ILLEGAL_DATA},
    {kCauseShortVolume, B_ILLEGAL_DATA},
    {kCauseUnsupported, B_UNSUPPORTED},
    {kCauseTruncated, B_ILLEGAL_DATA},
    {kCauseNoMemory, B_NO_MEMORY},
};

} // namespace

TArchiveCause cause_of_error(TErrorSource source, int code) {
    for (const TCauseRow& row : kCauses) {
        if (row.source == source && row.code == code)
            return row.cause;
    }
    return kCauseUnknown;
}

status_t status_of_cause(TArchiveCause cause) {
    for (const TStatusRow& row : kStatuses) {
        if (row.cause == cause)
            return row.status;
    }
    return B_BAD_DATA;
}
