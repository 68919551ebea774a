#pragma once
/// Message codes and scripting constants of the Application Kit, with the platform's values.

#include <kernel/OS.h>
#include <support/SupportDefs.h>

/// Loopers have no kernel port here; the type stays for app_info.
typedef int32 port_id;

/// System message codes.
enum : uint32 {
    B_ABOUT_REQUESTED = '_ABR',
    B_APP_ACTIVATED = '_ACT',
    B_ARGV_RECEIVED = '_ARG',
    B_QUIT_REQUESTED = '_QRQ',
    B_CANCEL = '_CNC',
    B_READY_TO_RUN = '_RTR',
    B_REFS_RECEIVED = '_RRC',
    B_SAVE_REQUESTED = '_SAV',
    B_PULSE = '_PUL',
    B_SIMPLE_DATA = 'DATA',
    B_MESSAGE_NOT_UNDERSTOOD = '_MNU',
    B_NO_REPLY = '_NRP',
    /// The Deskbar answers a scripting request with this code: 'RPLY', 0x52504c59.
    B_REPLY = 'RPLY',
};

/// Scripting commands.
enum : uint32 {
    B_SET_PROPERTY = 'PSET',
    B_GET_PROPERTY = 'PGET',
    B_CREATE_PROPERTY = 'PCRT',
    B_DELETE_PROPERTY = 'PDEL',
    B_COUNT_PROPERTIES = 'PCNT',
    B_EXECUTE_PROPERTY = 'PEXE',
    B_GET_SUPPORTED_SUITES = 'SUIT',
};

/// Specifier forms: the `what` of a specifier message.
enum {
    B_NO_SPECIFIER = 0,
    B_DIRECT_SPECIFIER = 1,
    B_INDEX_SPECIFIER,
    B_REVERSE_INDEX_SPECIFIER,
    B_RANGE_SPECIFIER,
    B_REVERSE_RANGE_SPECIFIER,
    B_NAME_SPECIFIER,
    B_ID_SPECIFIER,
    B_SPECIFIERS_END = 128,
};

/// Default queue capacity of a looper.
enum { B_LOOPER_PORT_DEFAULT_CAPACITY = 200 };
