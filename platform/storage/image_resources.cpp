#include <storage/image_resources.h>

#include <support/Errors.h>

#include <dlfcn.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

BResources* image_resources(const void* address) {
    Dl_info info;
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr)
        return nullptr;
    // One object per loaded image, kept until exit, so that the memory LoadResource hands out stays
    // valid for as long as the add-on may use it. The load address and the name together tell a
    // later image loaded at the same place from the one before.
    static std::mutex mutex;
    static std::map<std::pair<const void*, std::string>, std::unique_ptr<BResources>> opened;
    auto key = std::make_pair(static_cast<const void*>(info.dli_fbase),
                              std::string(info.dli_fname ? info.dli_fname : ""));
    std::lock_guard<std::mutex> lock(mutex);
    auto found = opened.find(key);
    if (found != opened.end())
        return found->second.get();
    auto resources = std::make_unique<BResources>();
    if (resources->SetToImage(address) != B_OK)
        return nullptr;
    return (opened[key] = std::move(resources)).get();
}
