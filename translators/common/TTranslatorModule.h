#pragma once
/// TTranslatorModule: a module that a translator's image loads when a request first needs its library,
/// so that the images the roster loads to ask about every file stay small.

#include <plugin/api/archive_failure.h>
#include <translators/common/archive_requests.h>

#include <atomic>
#include <mutex>
#include <string>

/// The module `name` beside the platform library and its one symbol, loaded at the first request that
/// needs it and kept for the process's life. A load that fails is tried again at the next request: a
/// descriptor limit reached for a moment must not cost every later request its library.
///
/// Thread-safe.
class TTranslatorModule {
public:
    TTranslatorModule(const char* name, const char* symbol) : fName(name), fSymbol(symbol) {}
    TTranslatorModule(const TTranslatorModule&) = delete;
    TTranslatorModule& operator=(const TTranslatorModule&) = delete;

    /// The symbol, the module loaded first when it is not; null when it cannot be had now, with why in
    /// *failure when that is not null (out of descriptors or memory, or the loader's words).
    void* Symbol(TArchiveFailure* failure = nullptr);
    /// The symbol when the module has been loaded, without loading it; null otherwise.
    void* Loaded() const { return fLoaded.load(); }
    /// For a module whose symbol is a module_requests_func: its requests, as Symbol loads them.
    const TModuleRequests* Requests(TArchiveFailure* failure = nullptr) {
        auto requests = reinterpret_cast<module_requests_func>(Symbol(failure));
        return requests != nullptr ? requests() : nullptr;
    }
    /// Lets the module's sessions go; a module never loaded keeps none and is not loaded for it.
    void ReleaseIfLoaded() const {
        if (auto requests = reinterpret_cast<module_requests_func>(Loaded()))
            requests()->release();
    }

private:
    const char* fName;
    const char* fSymbol;
    std::mutex fLock;
    std::atomic<void*> fLoaded{nullptr};
};
