// The decoder add-on's image: its object stands for the decoder, which the module on libsndfile and
// TagLib makes the first time the host asks something of it.

#include <host/TDeferredPlugin.h>
#include <host/sndfile_decoder_names.h>

#include <storage/FindDirectory.h>

#include <dlfcn.h>

namespace {

InputPlugin* make_decoder() {
    // Kept loaded for the process's life: the decoder it makes may live until the host exits.
    void* module = dlopen(path_beside_platform(kSndfileModuleName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return nullptr;
    auto make = reinterpret_cast<InputPlugin* (*)()>(dlsym(module, kNewSndfileDecoderSymbol));
    return make != nullptr ? make() : nullptr;
}

} // namespace

extern "C" __attribute__((visibility("default"))) InputPlugin* NewPlugin(PluginConstructorStruct* info) {
    if (info != nullptr)
        info->version = kInputPluginVersion;
    return new TDeferredPlugin(make_decoder, kSndfileDecoderName, kSndfileDecoderInfo);
}
