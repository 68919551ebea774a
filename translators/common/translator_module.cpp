/*
 * Loads a module and returns its symbol's address, or null when either step fails; the module
 * stays loaded.
 */
#include <translators/common/translator_module.h>

#include <storage/FindDirectory.h>

#include <dlfcn.h>

void* load_translator_module(const char* name, const char* symbol) {
    void* module = dlopen(path_beside_platform(name).c_str(), RTLD_NOW | RTLD_LOCAL);
    return module != nullptr ? dlsym(module, symbol) : nullptr;
}
