#include <translators/common/TTranslatorModule.h>

#include <translators/common/failure_causes.h>

#include <storage/FindDirectory.h>

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

void* TTranslatorModule::Symbol(TArchiveFailure* failure) {
    if (void* loaded = fLoaded.load())
        return loaded;
    std::lock_guard<std::mutex> guard(fLock);
    if (void* loaded = fLoaded.load())
        return loaded;
    const std::string path = path_beside_platform(fName);
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* symbol = module != nullptr ? dlsym(module, fSymbol) : nullptr;
    if (symbol == nullptr) {
        const char* words = dlerror();
        if (failure != nullptr) {
            // The loader keeps no errno: opening the file again tells a descriptor limit or a memory
            // shortage from a module that is not there or not sound.
            TArchiveCause cause = kCauseUnknown;
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0)
                close(fd);
            else if (errno == EMFILE || errno == ENFILE || errno == ENOMEM)
                cause = cause_of_error(TErrorSource::kSystem, errno);
            *failure = TArchiveFailure(cause, words != nullptr ? words : path + ": cannot be loaded");
        }
        if (module != nullptr)
            dlclose(module);
        return nullptr;
    }
    fLoaded = symbol;
    return symbol;
}
