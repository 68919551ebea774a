#pragma once
/// The causes that the libraries' error codes stand for, in one table, and the status a translator
/// returns for each cause.

#include <plugin/api/archive_protocol.h>

#include <support/SupportDefs.h>

/// Where an error code comes from.
enum class TErrorSource {
    /// An errno value; libarchive's archive_errno gives these too (EILSEQ or -1 for a format fault,
    /// which only its text tells apart).
    kSystem,
    /// A libzip ZIP_ER_ code.
    kLibzip,
};

/// The cause `code` of `source` stands for; kCauseUnknown when the table has none.
TArchiveCause cause_of_error(TErrorSource source, int code);

/// The status a translator returns for a failure of `cause`: one per cause that callers which read no
/// text tell apart, B_BAD_DATA for the others.
status_t status_of_cause(TArchiveCause cause);
