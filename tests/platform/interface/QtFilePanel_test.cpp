// The file panel on the Qt desktop: the desktop's own file dialog with the panel's button label and
// filter. Qt's dialog reads folders on a thread of Qt's own, whose locks ThreadSanitizer cannot
// see inside a library built without it, so this test stays out of the ThreadSanitizer pass.

#include <tests/platform/interface/interface_test_support.h>
#include <tests/platform/interface/qt_desktop_test_support.h>

#include <app/Message.h>
#include <interface/FilePanel.h>
#include <interface/qt/desktop_leak_suppressions.h>
#include <storage/entry_ref.h>
#include <tests/support/ScopedTempFolder.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {

// Refuses text files, as a player's Open panel would.
class NoTextFiles : public BRefFilter {
public:
    bool Filter(const entry_ref* ref, BNode*, struct stat*, const char*) override {
        std::string path = ref->path();
        return path.size() < 4 || path.compare(path.size() - 4, 4, ".txt") != 0;
    }
};

TEST_F(QtDesktopTest, FilePanelIsTheDesktopsDialogWithTheLabelAndTheFilter) {
    ScopedTempFolder folder;
    std::ofstream(folder.path() + "/tone.flac") << "x";
    std::ofstream(folder.path() + "/notes.txt") << "x";
    RecordingLooper* target = new RecordingLooper();
    target->Run();
    NoTextFiles filter;
    entry_ref directory;
    ASSERT_EQ(directory.set_path(folder.path().c_str()), B_OK);
    BMessenger messenger(target);
    BFilePanel panel(B_OPEN_PANEL, &messenger, &directory, 0, false, nullptr, &filter);
    panel.SetButtonLabel(B_DEFAULT_BUTTON, "Add");
    panel.Show();

    auto* dialog = static_cast<QFileDialog*>(WaitForTopLevel("filePanel"));
    ASSERT_NE(dialog, nullptr);
    QString accept;
    QStringList listed;
    // The folder is read in the background; wait until the offered file shows.
    for (int i = 0; i < 500 && !listed.contains("tone.flac"); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        OnGui([&] {
            accept = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->text();
            listed.clear();
            QListView* view = dialog->findChild<QListView*>("listView");
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); row++)
                listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
        });
    }
    EXPECT_EQ(accept, "Add");
    EXPECT_TRUE(listed.contains("tone.flac")) << listed.join(",").toStdString();
    EXPECT_FALSE(listed.contains("notes.txt")) << "the panel's filter refuses it";

    OnGui([&] {
        // As a user does: the name typed into the dialog, then its Open button.
        QTest::keyClicks(dialog->findChild<QLineEdit*>("fileNameEdit"), "tone.flac");
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
    });
    std::vector<BMessage> messages = target->WaitFor(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].what, uint32(B_REFS_RECEIVED));
    entry_ref chosen;
    ASSERT_EQ(messages[0].FindRef("refs", &chosen), B_OK);
    EXPECT_EQ(chosen.path(), folder.path() + "/tone.flac");
    target->Lock();
    target->Quit();
}

} // namespace
