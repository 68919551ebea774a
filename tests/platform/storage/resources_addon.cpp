// An add-on that reads its own resources, found through an address inside itself.

#include <storage/Resources.h>
#include <storage/image_resources.h>

extern "C" __attribute__((visibility("default"))) const char* resources_addon_text() {
    static const int anchor = 0;
    BResources* resources = image_resources(&anchor);
    if (resources == nullptr)
        return nullptr;
    return static_cast<const char*>(resources->LoadResource('CSTR', 1, nullptr));
}
