// kestrune-rsrc: lists, adds and removes the resources of any file (an executable, an add-on or a
// plain resource file).

#include <storage/File.h>
#include <storage/Resources.h>
#include <support/Errors.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Turns a command line into one operation on the resources of a file. main checks the argument
// count, the type and the id before it opens a file, then hands over to list, add or remove. These
// set a BResources to an open BFile; add and remove change the resources first and then call Sync,
// which writes the change out. What they return is the exit status of the process, so the error
// helpers return 1 or 2 and callers pass that on.
const char kUsage[] =
    "usage: kestrune-rsrc list FILE\n"
    "       kestrune-rsrc add FILE TYPE ID NAME DATAFILE\n"
    "       kestrune-rsrc remove FILE TYPE ID\n"
    "       kestrune-rsrc --help\n"
    "\n"
    "Lists, adds or removes the resources kept at the end of FILE; the rest of FILE is left as\n"
    "it is, so an executable still runs.\n"
    "\n"
    "  list     one line per resource: type, id, size in bytes, name\n"
    "  add      adds the bytes of DATAFILE ('-' reads standard input) as a resource; FILE is\n"
    "           created when missing, and a resource of the same type and id is replaced.\n"
    "           NAME may be empty (\"\") for an unnamed resource\n"
    "  remove   removes the resource of that type and id\n"
    "\n"
    "TYPE is four characters (CSTR, RAWT) or a number (0x43535452); ID is a 32-bit integer.\n"
    "Exit status: 0 done, 1 failed, 2 bad command line.\n";

int usage_error(const char* what) {
    fprintf(stderr, "kestrune-rsrc: %s\n\n%s", what, kUsage);
    return 2;
}

// Some statuses share a text and unlisted ones become "failed", so fail prints the number beside
// it.
const char* status_text(status_t status) {
    switch (status) {
    case B_ENTRY_NOT_FOUND:
        return "no such file";
    case B_PERMISSION_DENIED:
    case B_NOT_ALLOWED:
        return "not allowed";
    case B_BAD_DATA:
        return "damaged resource section";
    case B_MISMATCHED_VALUES:
        return "resource section of an unknown version";
    case B_NO_MEMORY:
        return "out of memory";
    case B_IO_ERROR:
        return "input/output error";
    case B_IS_A_DIRECTORY:
        return "is a folder";
    default:
        return "failed";
    }
}

int fail(const char* what, const char* file, status_t status) {
    fprintf(stderr, "kestrune-rsrc: %s %s: %s (%" PRId32 ")\n", what, file, status_text(status), status);
    return 1;
}

// Four characters are packed with the first in the highest byte: RAWT gives 0x52415754. Four
// digits count as characters too, so 1234 is 0x31323334, while 0x12 has the prefix and is read as
// the number 18.
bool parse_type(const char* text, type_code* type) {
    if (strlen(text) == 4 && !(text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))) {
        *type = 0;
        // The uint8 cast keeps a character above 0x7F from being sign-extended, which would set
        // the bits above it.
        for (int i = 0; i < 4; i++)
            *type = (*type << 8) | uint8(text[i]);
        return true;
    }
    char* end = nullptr;
    errno = 0;
    // Base 0 also takes hexadecimal and octal, so 010 is 8. strtoull wraps a negative number
    // instead of failing: -18446744073709551615 would come back as 1 and pass the range check,
    // hence the test for '-'.
    unsigned long long value = strtoull(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || value > UINT32_MAX || text[0] == '-')
        return false;
    *type = type_code(value);
    return true;
}

bool parse_id(const char* text, int32* id) {
    char* end = nullptr;
    errno = 0;
    long long value = strtoll(text, &end, 0);
    // end == text catches an empty ID, *end a trailing character as in 12a. The range is signed:
    // 0xFFFFFFFF is 4294967295 and is refused, so that id has to be written as -1.
    if (errno != 0 || end == text || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return false;
    *id = int32(value);
    return true;
}

// Reverses the packing of parse_type: 0x43535452 gives 'CSTR'. One byte outside 0x21 to 0x7E, a
// space included, switches the whole type to hexadecimal, so 0x43535420 is shown as that number.
std::string type_text(type_code type) {
    char chars[4];
    bool printable = true;
    for (int i = 0; i < 4; i++) {
        chars[i] = char((type >> (24 - 8 * i)) & 0xFF);
        if (chars[i] < 0x21 || chars[i] > 0x7E)
            printable = false;
    }
    char text[16];
    if (printable)
        snprintf(text, sizeof(text), "'%.4s'", chars);
    else
        snprintf(text, sizeof(text), "0x%08" PRIx32, type);
    return text;
}

// Names come from the file: control characters are shown escaped so that a listing cannot drive
// the terminal.
std::string printable_name(const char* name) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; p++) {
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 names readable; a line feed becomes
        // \x0a, so a name cannot break its line of the listing.
        if (*p < 0x20 || *p == 0x7F) {
            char escape[8];
            snprintf(escape, sizeof(escape), "\\x%02x", *p);
            out += escape;
        } else {
            out += char(*p);
        }
    }
    return out;
}

bool read_data(const char* path, std::vector<char>* data) {
    if (strcmp(path, "-") == 0) {
        data->assign(std::istreambuf_iterator<char>(std::cin.rdbuf()), {});
        return !ferror(stdin);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data->assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

// Opens path and reads its resource section into resources; 0, or the exit status after saying why.
int open_resources(const char* path, uint32 openMode, BFile* file, BResources* resources) {
    status_t status = file->SetTo(path, openMode);
    if (status != B_OK)
        return fail("cannot open", path, status);
    status = resources->SetTo(file);
    if (status != B_OK)
        return fail("cannot read the resources of", path, status);
    return 0;
}

int list(const char* path) {
    BFile file;
    BResources resources;
    if (int exitStatus = open_resources(path, B_READ_ONLY, &file, &resources); exitStatus != 0)
        return exitStatus;
    type_code type;
    int32 id;
    const char* name;
    size_t size;
    // Indexes run from 0 until GetResourceInfo returns false, so a file with no resources prints
    // nothing and still exits with 0.
    for (int32 i = 0; resources.GetResourceInfo(i, &type, &id, &name, &size); i++)
        printf("%s %" PRId32 " %zu %s\n", type_text(type).c_str(), id, size, printable_name(name).c_str());
    return 0;
}

int add(const char* path, type_code type, int32 id, const char* name, const char* dataPath) {
    std::vector<char> data;
    // The data is read before FILE is opened: B_CREATE_FILE below would otherwise leave a new
    // empty file behind when DATAFILE cannot be read.
    if (!read_data(dataPath, &data)) {
        fprintf(stderr, "kestrune-rsrc: cannot read %s\n", dataPath);
        return 1;
    }
    BFile file(path, B_READ_WRITE | B_CREATE_FILE);
    if (file.InitCheck() != B_OK)
        return fail("cannot open", path, file.InitCheck());
    BResources resources;
    status_t status = resources.SetTo(&file);
    // Each step runs only if the one before it succeeded, so status keeps the first failure and
    // Sync is not called after a failed AddResource.
    if (status == B_OK)
        status = resources.AddResource(type, id, data.data(), data.size(), name);
    if (status == B_OK)
        status = resources.Sync();
    if (status != B_OK)
        return fail("cannot add the resource to", path, status);
    return 0;
}

int remove(const char* path, type_code type, int32 id) {
    BFile file;
    BResources resources;
    if (int exitStatus = open_resources(path, B_READ_WRITE, &file, &resources); exitStatus != 0)
        return exitStatus;
    // Tested first so that the message can name the missing type and id; Sync is not reached then.
    if (!resources.HasResource(type, id)) {
        fprintf(stderr, "kestrune-rsrc: %s has no resource %s %" PRId32 "\n", path, type_text(type).c_str(),
                id);
        return 1;
    }
    status_t status = resources.RemoveResource(type, id);
    if (status == B_OK)
        status = resources.Sync();
    if (status != B_OK)
        return fail("cannot remove the resource from", path, status);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2)
        return usage_error("no command given");
    std::string command = argv[1];
    type_code type = 0;
    int32 id = 0;
    if (command == "list") {
        if (argc != 3)
            return usage_error("list takes one FILE");
        return list(argv[2]);
    }
    if (command == "add" || command == "remove") {
        // The counts include the program and the command: 7 is those two plus five arguments. An
        // empty NAME still counts, as the shell passes "" as an argument.
        int wanted = command == "add" ? 7 : 5;
        if (argc != wanted)
            return usage_error(command == "add" ? "add takes FILE TYPE ID NAME DATAFILE"
                                                : "remove takes FILE TYPE ID");
        if (!parse_type(argv[3], &type))
            return usage_error("TYPE must be four characters or a 32-bit number");
        if (!parse_id(argv[4], &id))
            return usage_error("ID must be a 32-bit integer");
        if (command == "add")
            return add(argv[2], type, id, argv[5], argv[6]);
        return remove(argv[2], type, id);
    }
    return usage_error("unknown command");
}
