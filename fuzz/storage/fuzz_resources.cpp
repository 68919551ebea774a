// Feeds arbitrary file contents to BResources. A section with resources that is accepted must
// survive being written back unchanged: reading the rewritten file gives the same resources. (An
// accepted section without resources is cut off on rewrite, which may bare whatever the content
// before it ends with, so that case is only read.)

#include <storage/File.h>
#include <storage/Resources.h>
#include <support/Errors.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

struct Listed {
    type_code type;
    int32 id;
    std::string name;
    std::string data;
    bool operator==(const Listed&) const = default;
};

std::vector<Listed> list(BResources& resources) {
    std::vector<Listed> out;
    type_code type;
    int32 id;
    const char* name;
    size_t size;
    for (int32 i = 0; resources.GetResourceInfo(i, &type, &id, &name, &size); i++) {
        size_t loadedSize = 0;
        const char* data = static_cast<const char*>(resources.LoadResource(type, id, &loadedSize));
        if (data == nullptr || loadedSize != size || data[size] != '\0')
            abort();
        out.push_back({type, id, name, std::string(data, size)});
    }
    return out;
}

void check(const char* path) {
    BFile file(path, B_READ_WRITE);
    BResources resources(&file);
    if (resources.InitCheck() != B_OK)
        return;
    std::vector<Listed> before = list(resources);
    if (before.empty())
        return;
    // Writing to its own file rewrites the section unconditionally.
    if (resources.WriteTo(&file) != B_OK)
        abort();
    BResources reread(&file);
    if (reread.InitCheck() != B_OK || list(reread) != before)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // An in-memory file, reopened by path so that BFile owns its own descriptor.
    int fd = memfd_create("fuzz_resources", 0);
    if (fd < 0)
        return 0;
    if (size == 0 || write(fd, bytes, size) == ssize_t(size))
        check(("/proc/self/fd/" + std::to_string(fd)).c_str());
    close(fd);
    return 0;
}
