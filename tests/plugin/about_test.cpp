// The About box, byte for byte, through the scripted alert backend.

#include <tests/plugin/addon_fixture.h>

#include <interface/AlertBackendScope.h>
#include <interface/ScriptedAlertBackend.h>

#include <dlfcn.h>

namespace {

// Compares the complete text of the About box with text the tests build themselves. ShowAbout
// swaps in a scripted alert backend, opens the box and hands back what the single alert held; the
// tests then append the expected translator lines to the heading and the fixed part. One test
// takes those lines from the default roster, another from an installed image, and the last from
// small rosters of its own, with and without a failing query.
const std::string kHeading = "* About Kestrune *";

std::string FixedPart() {
    // The exported symbol is a pointer variable, so dlsym yields the address of that pointer and
    // it takes one dereference to reach the text.
    return std::string("Kestrune    Ver 1.11\n") +
           *static_cast<const char* const*>(dlsym(addon_image(), "gCrightPrfx")) +
           "VORNAK\n\nInstalled Translators:\n\n";
}

/// A roster whose info query fails for one translator.
class FailingRoster : public BTranslatorRoster {
public:
    translator_id failing = 0;
    status_t GetTranslatorInfo(translator_id id, const char** name, const char** info,
                               int32* version) override {
        if (id == failing)
            return B_BAD_VALUE;
        return BTranslatorRoster::GetTranslatorInfo(id, name, info, version);
    }
};

} // namespace

class AboutTest : public AddonTest {
protected:
    /// Shows the box and returns the one alert's text.
    std::string ShowAbout() {
        ScriptedAlertBackend alerts;
        // Declared after the backend it points to, so it is destroyed first and the scope never
        // outlives its backend.
        AlertBackendScope scope(&alerts);
        EXPECT_TRUE(plugin->About(false));
        EXPECT_EQ(alerts.CountAlerts(), 1u);
        const AlertRequest shown = alerts.LastAlert();
        EXPECT_EQ(shown.labels.size(), 1u);
        // EXPECT_EQ does not stop the test, so an alert without buttons would otherwise be indexed
        // out of range.
        if (!shown.labels.empty()) {
            EXPECT_EQ(shown.labels[0], "OK");
        }
        EXPECT_EQ(shown.type, B_INFO_ALERT);
        // Titled with the add-on's name, as the terminal's "--- Kestrune (info) ---" shows it.
        EXPECT_EQ(shown.title, "Kestrune");
        return shown.text;
    }
};

TEST_F(AboutTest, ListsEveryTranslatorOfTheDefaultRoster) {
    std::string expected = kHeading + "\n\n" + FixedPart();
    BTranslatorRoster* roster = BTranslatorRoster::Default();
    translator_id* ids = nullptr;
    int32 count = 0;
    ASSERT_EQ(roster->GetAllTranslators(&ids, &count), B_OK);
    for (int32 i = 0; i < count; ++i) {
        const char* info = nullptr;
        ASSERT_EQ(roster->GetTranslatorInfo(ids[i], nullptr, &info, nullptr), B_OK);
        expected += std::string("+ ") + info + "\n";
    }
    delete[] ids;
    // The expected lines come from the same roster the box reads, so this separately proves that
    // the fixture's translator is among them.
    EXPECT_NE(expected.find("+ Scripted archives for the add-on tests\n"), std::string::npos);
    EXPECT_EQ(ShowAbout(), expected);
}

#ifdef KESTRUNE_ARCHIVE_TRANSLATOR
TEST_F(AboutTest, ListsTheInstalledArchiveTranslator) {
    // The same image the default roster loaded; its descriptive text is what the box shows.
    void* image = dlopen(KESTRUNE_ARCHIVE_TRANSLATOR, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(image, nullptr) << dlerror();
    const char* info = static_cast<const char*>(dlsym(image, "translatorInfo"));
    ASSERT_NE(info, nullptr);
    EXPECT_NE(ShowAbout().find(std::string("\n+ ") + info + "\n"), std::string::npos);
    // info points into the image, so the image stays open until the text has been compared.
    dlclose(image);
}
#endif

TEST_F(AboutTest, RosterFailuresShortenTheListButTheBoxIsShown) {
    struct Case {
        const char* name;
        int translators;
        int failing; // index of the translator whose info query fails, -1 for none
        const char* lines;
    };
    // A failed query ends the list instead of skipping one line: with index 1 failing, "info C" is
    // missing as well as "info B".
    const Case cases[] = {
        {"no translators", 0, -1, ""},
        {"three translators", 3, -1, "+ info A\n+ info B\n+ info C\n"},
        {"the second info query fails", 3, 1, "+ info A\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailingRoster roster;
        for (int i = 0; i < c.translators; ++i) {
            const char info[] = {'i', 'n', 'f', 'o', ' ', char('A' + i), '\0'};
            const char name[] = {'t', char('0' + i), '\0'};
            auto* translator = new ScriptedTranslator(name, info, 0.5f);
            translator_id id = 0;
            roster.AddTranslator(translator, &id);
            // Gives up the creator's reference; from here on the roster's own reference has to
            // keep the translator alive.
            translator->Release();
            if (i == c.failing)
                roster.failing = id;
        }
        Harbo()->roster = &roster;
        EXPECT_EQ(ShowAbout(), kHeading + "\n\n" + FixedPart() + c.lines);
        // The plug-in outlives this pass of the loop but the local roster does not, so the pointer
        // is put back before the roster is destroyed.
        Harbo()->roster = BTranslatorRoster::Default();
    }
}
