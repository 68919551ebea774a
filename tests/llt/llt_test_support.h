#pragma once
// Fixtures for the language table tests: a fresh temporary folder per test and LLT texts written
// into it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

class LltFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "llt_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    /// Writes text to name inside the folder and returns the file's full path.
    std::string Write(const std::string& name, const std::string& text) {
        std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    std::filesystem::path folder;
};

/// An LLT text with the given Informations lines (after the header) and Data lines.
inline std::string llt_text(const std::string& info, const std::string& data) {
    return "[Informations]\nHeader = LLT File Format 100\n" + info + "[Data]\n" + data;
}
