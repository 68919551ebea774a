#pragma once
/// Limits, open modes and node kinds of the Storage Kit, with the platform's values.

#include <fcntl.h>

/// Room for one path, one file name and one attribute name, terminating NUL included.
#define B_PATH_NAME_LENGTH 1024
#define B_FILE_NAME_LENGTH 256
#define B_ATTR_NAME_LENGTH 256
#define B_MIME_TYPE_LENGTH (B_ATTR_NAME_LENGTH - 15)

/// Open modes of BFile; the low two bits choose the access, the others add behaviour.
enum {
    B_READ_ONLY = 0x0000,
    B_WRITE_ONLY = 0x0001,
    B_READ_WRITE = 0x0002,
    B_FAIL_IF_EXISTS = 0x0100,
    B_CREATE_FILE = 0x0200,
    B_ERASE_FILE = 0x0400,
    B_OPEN_AT_END = 0x0800,
};

/// Node kinds, combined as flags by BDirectory::Contains.
enum node_flavor {
    B_FILE_NODE = 0x01,
    B_SYMLINK_NODE = 0x02,
    B_DIRECTORY_NODE = 0x04,
    B_ANY_NODE = 0x07,
};
