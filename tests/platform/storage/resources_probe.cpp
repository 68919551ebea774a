// Run by the resources tests on a copy that has resources appended: prints the 'CSTR' resource 1
// of its own executable, read once through the application's resources and once through the image
// that contains main.

#include <app/Application.h>
#include <storage/Resources.h>
#include <storage/image_resources.h>

#include <cstdio>

namespace {

void print(const char* label, BResources* resources) {
    size_t size = 0;
    const void* data = resources != nullptr ? resources->LoadResource('CSTR', 1, &size) : nullptr;
    printf("%s=%.*s\n", label, data != nullptr ? int(size) : 0,
           data != nullptr ? static_cast<const char*>(data) : "");
}

} // namespace

int main() {
    print("app", BApplication::AppResources());
    print("image", image_resources(reinterpret_cast<const void*>(&print)));
    return 0;
}
