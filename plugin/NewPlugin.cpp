#include <plugin/THarboArchive.h>
#include <plugin/api/InputPlugin.h>
#include <plugin/identity.h>

#include <new>

extern "C" KESTRUNE_EXPORT InputPlugin* NewPlugin(PluginConstructorStruct* info) {
    // The version goes in first: the host reads it even when construction fails.
    if (info != nullptr)
        info->version = kInputPluginVersion;
    // No exception may cross into the host; a failed construction is a null object.
    try {
        return new THarboArchive(info);
    } catch (...) {
        return nullptr;
    }
}
