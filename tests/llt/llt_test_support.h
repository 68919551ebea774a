#pragma once
// Fixtures for the language table tests: a fresh temporary folder per test and LLT texts written
// into it.

#include <gtest/gtest.h>

#include <tests/support/ScopedTempFolder.h>

#include <filesystem>
#include <string>

class LltFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp.path().empty());
        folder = tmp.path();
    }

    /// Writes text to name inside the folder and returns the file's full path.
    std::string Write(const std::string& name, const std::string& text) { return tmp.write(name, text); }

    ScopedTempFolder tmp;
    std::filesystem::path folder;
};

/// An LLT text with the given Informations lines (after the header) and Data lines.
inline std::string llt_text(const std::string& info, const std::string& data) {
    return "[Informations]\nHeader = LLT File Format 100\n" + info + "[Data]\n" + data;
}
