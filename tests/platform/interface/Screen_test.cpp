/*
 * Asks the screen and Deskbar classes for what the desktop reports, first with no scripted desktop
 * in force, then with one. A DesktopBackendScope puts the ScriptedDesktopBackend in force, and
 * values set on it show up in the next query.
 */
#include <app/Application.h>
#include <interface/Deskbar.h>
#include <interface/DesktopBackendScope.h>
#include <interface/Screen.h>
#include <interface/ScriptedDesktopBackend.h>

#include <gtest/gtest.h>

namespace {

TEST(Screen, FrameComesFromTheDesktop) {
    EXPECT_EQ(BScreen().Frame(), BRect(0, 0, 1023, 767));
    EXPECT_FALSE(BScreen(screen_id{3}).IsValid());
    EXPECT_FALSE(BScreen(screen_id{3}).Frame().IsValid());

    // Declared before the scope that points to it, so the scope is destroyed first.
    ScriptedDesktopBackend desktop;
    DesktopBackendScope scope(&desktop);
    desktop.SetScreenFrame(BRect(0, 0, 799, 599));
    BScreen screen(B_MAIN_SCREEN_ID);
    EXPECT_EQ(screen.Frame(), BRect(0, 0, 799, 599));
    // Asked afresh: a changed desktop shows through an existing object.
    desktop.SetScreenFrame(BRect());
    EXPECT_FALSE(screen.IsValid());
    EXPECT_EQ(screen.InitCheck(), B_ERROR);
}

TEST(Deskbar, PlaceFromTheDesktopPresenceFromTheApplication) {
    BDeskbar deskbar;
    // Starts as the opposite of the expected answer, so the check proves that Location wrote to
    // it.
    bool expanded = true;
    EXPECT_EQ(deskbar.Location(&expanded), B_DESKBAR_RIGHT_TOP);
    EXPECT_FALSE(expanded);
    EXPECT_FALSE(deskbar.IsRunning());

    ScriptedDesktopBackend desktop;
    DesktopBackendScope scope(&desktop);
    desktop.SetDeskbarLocation(B_DESKBAR_LEFT_BOTTOM, true);
    EXPECT_EQ(deskbar.Location(&expanded), B_DESKBAR_LEFT_BOTTOM);
    EXPECT_TRUE(expanded);

    // An application with the Deskbar's signature is the Deskbar.
    BApplication app(kDeskbarSignature);
    ASSERT_EQ(app.InitCheck(), B_OK);
    EXPECT_TRUE(deskbar.IsRunning());
}

} // namespace
