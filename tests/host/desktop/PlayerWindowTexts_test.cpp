// The window's texts and starting state, read from its views on the kits' headless desktop: every
// label comes from the language table chosen, and what the player kept is where it starts.

#include <host/THostPlayer.h>
#include <host/TNullSink.h>
#include <host/TPlayerSettings.h>
#include <host/TPlayerTexts.h>
#include <host/desktop/TPlayerWindow.h>

#include <interface/Control.h>
#include <interface/MenuBar.h>
#include <interface/MenuItem.h>
#include <interface/StringView.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The labels of the window's buttons, its volume label and status line, its menus and the items of
// its first menu, in that order.
std::vector<std::string> window_texts(const TPlayerTexts& texts, TPlayerState& state, int32* volume) {
    THostPlayer player;
    TNullSink sink;
    auto* window = new TPlayerWindow(player, {}, sink, texts, state, {});
    std::vector<std::string> shown = {window->Title()};
    for (const char* name : {"open", "play", "pause", "stop", "previous", "next"})
        shown.push_back(static_cast<BControl*>(window->FindView(name))->Label());
    for (const char* name : {"volumeLabel", "status"})
        shown.push_back(static_cast<BStringView*>(window->FindView(name))->Text());
    auto* bar = static_cast<BMenuBar*>(window->FindView("menu"));
    for (int32 i = 0; i < bar->CountItems(); i++)
        shown.push_back(bar->ItemAt(i)->Label());
    BMenu* file = bar->ItemAt(0)->Submenu();
    for (int32 i = 0; i < file->CountItems(); i++)
        shown.push_back(file->ItemAt(i)->Label());
    *volume = static_cast<BControl*>(window->FindView("volume"))->Value();
    // Never shown, so it has no thread to quit.
    delete window;
    return shown;
}

TEST(PlayerWindowTexts, TheWindowSpeaksTheLanguageChosen) {
    TPlayerTexts german;
    ASSERT_EQ(german.SetLanguage(KESTRUNE_LANGUAGES_DIR, {"de_DE"}), "de");
    TPlayerState state;
    state.volume = 35;
    int32 volume = 0;
    EXPECT_EQ(window_texts(german, state, &volume),
              (std::vector<std::string>{"Kestrune-Player", "Öffnen…", "Abspielen", "Pause", "Stopp", "Zurück",
                                        "Vor", "Lautstärke",
                                        "Dateien, Ordner oder Archive öffnen oder hierher ziehen.", "Datei",
                                        "Wiedergabeliste", "Wiedergabe", "Hilfe", "Öffnen…", "Ordner öffnen…",
                                        "Wiedergabeliste speichern…", "Beenden"}));
    EXPECT_EQ(volume, 35);

    const TPlayerTexts english;
    EXPECT_EQ(window_texts(english, state, &volume),
              (std::vector<std::string>{
                  "Kestrune Player", "Open…", "Play", "Pause", "Stop", "Previous", "Next", "Volume",
                  "Open files, folders or archives, or drop them here.", "File", "Playlist", "Playback",
                  "Help", "Open…", "Open Folder…", "Save Playlist…", "Quit"}));
}

} // namespace
