#pragma once
// The one home for temporary folders in tests: ScopedTempFolder, a fresh folder for the lifetime of
// an object, and TempFolderTest, a fixture that gives every test case its own. Both remove the folder
// with everything in it afterwards; links inside are removed, never followed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <unistd.h>

/// A fresh folder under $TMPDIR (or /tmp) for the lifetime of the object.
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
    /// The absolute path of `name` (which may contain folders) inside the folder.
    std::string operator/(const std::string& name) const { return fPath + "/" + name; }

    /// Writes `contents` to the file `name` inside the folder and returns the file's path.
    std::string write(const std::string& name, const std::string& contents) const {
        std::string file = *this / name;
        std::ofstream(file, std::ios::binary) << contents;
        return file;
    }
    /// The whole contents of the file `name` inside the folder (empty when it cannot be read).
    std::string read(const std::string& name) const {
        std::ifstream in(*this / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string fPath;
};

/// A fixture with a fresh folder per test case and helpers that take paths relative to it.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        root = folder.path();
    }

    std::string Path(const std::string& relative) const { return folder / relative; }

    void MakeFile(const std::string& relative, const std::string& contents = "") const {
        folder.write(relative, contents);
    }

    void MakeFolder(const std::string& relative) const {
        std::filesystem::create_directories(Path(relative));
    }

    void MakeLink(const std::string& target, const std::string& relative) const {
        ASSERT_EQ(symlink(target.c_str(), Path(relative).c_str()), 0);
    }

    bool Exists(const std::string& relative) const {
        return std::filesystem::exists(std::filesystem::symlink_status(Path(relative)));
    }

    std::string Contents(const std::string& relative) const { return folder.read(relative); }

    ScopedTempFolder folder;
    std::string root;
};
