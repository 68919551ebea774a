#pragma once
// For a test program that shows windows on the Qt desktop: Qt's thread ends before the process tears
// its globals down, as kestrune-player's main has it end, since a window (a dialog that answered) may
// still be going on its own thread when the last test is done.

#include <interface/Desktop.h>

#include <gtest/gtest.h>

class QuitDesktopAtEnd : public ::testing::Environment {
public:
    void TearDown() override { quit_desktop(); }
};

inline const ::testing::Environment* const kQuitDesktopAtEnd =
    ::testing::AddGlobalTestEnvironment(new QuitDesktopAtEnd);
