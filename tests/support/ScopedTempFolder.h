#pragma once
// A fresh folder under $TMPDIR (or /tmp) for the lifetime of the object, removed with everything in it
// afterwards; links inside are removed, never followed.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

class ScopedTempFolder {
public:
    ScopedTempFolder() {
        const char* base = getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/kestrune-test-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        // Canonical, so that paths the kits report compare equal even when $TMPDIR holds a link.
        std::error_code ignored;
        fPath = std::filesystem::canonical(pattern, ignored).string();
    }
    ~ScopedTempFolder() {
        if (fPath.empty())
            return;
        std::error_code ignored;
        std::filesystem::permissions(fPath, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(fPath, ignored);
    }
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

    /// The folder's absolute path; empty when it could not be made.
    const std::string& path() const { return fPath; }
    std::string operator/(const std::string& name) const { return fPath + "/" + name; }

private:
    std::string fPath;
};
