#pragma once
// A fresh folder per test, removed with everything in it (links removed, never followed).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/kestrune-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Canonical, so that paths the kit reports compare equal even when $TMPDIR holds a link.
        root = std::filesystem::canonical(pattern).string();
    }

    void TearDown() override {
        std::error_code ignored;
        std::filesystem::permissions(root, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(root, ignored);
    }

    std::string Path(const std::string& relative) const { return root + "/" + relative; }

    void MakeFile(const std::string& relative, const std::string& contents = "") const {
        std::ofstream(Path(relative), std::ios::binary) << contents;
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

    std::string Contents(const std::string& relative) const {
        std::ifstream in(Path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string root;
};
