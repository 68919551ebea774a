#pragma once
// The fixture of the tests of the kits on the Qt desktop: Qt's offscreen platform, the desktop in
// use, and the ways to reach Qt's own thread and find its windows.

#include <interface/Desktop.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include <QApplication>
#include <QWidget>

class QtDesktopTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ASSERT_TRUE(use_desktop()) << "the Qt desktop module did not load";
    }

    // Runs `work` on Qt's GUI thread (the one the module started) and waits for it.
    static void OnGui(const std::function<void()>& work) { ASSERT_TRUE(run_on_desktop_thread(work)); }

    // The widget called `name` among the visible top-level widgets, waiting up to five seconds.
    static QWidget* WaitForTopLevel(const char* name) {
        for (int i = 0; i < 500; i++) {
            QWidget* found = nullptr;
            OnGui([&] {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    if (widget->isVisible() && widget->objectName() == name)
                        found = widget;
                }
            });
            if (found != nullptr)
                return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return nullptr;
    }
};
