/*
 * Each test case gets a new fixture object, so `folder` is created before SetUp and removed on
 * destruction; the helpers resolve paths against `root`, which stays empty until SetUp runs.
 */
#pragma once
// A fresh folder per test, removed with everything in it (links removed, never followed).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <tests/support/ScopedTempFolder.h>

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body; with an empty root, Path("a") would give "/a".
        ASSERT_FALSE(folder.path().empty());
        root = folder.path();
    }

    std::string Path(const std::string& relative) const { return root + "/" + relative; }

    // Parent folders must already exist: a failed open goes unreported.
    void MakeFile(const std::string& relative, const std::string& contents = "") const {
        std::ofstream(Path(relative), std::ios::binary) << contents;
    }

    void MakeFolder(const std::string& relative) const {
        std::filesystem::create_directories(Path(relative));
    }

    void MakeLink(const std::string& target, const std::string& relative) const {
        ASSERT_EQ(symlink(target.c_str(), Path(relative).c_str()), 0);
    }

    // Looks at the link itself, so a dangling link still exists.
    bool Exists(const std::string& relative) const {
        return std::filesystem::exists(std::filesystem::symlink_status(Path(relative)));
    }

    std::string Contents(const std::string& relative) const {
        std::ifstream in(Path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    ScopedTempFolder folder;
    std::string root;
};
