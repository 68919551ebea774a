// Binding to files (every SetTo form), files that cannot be opened, folders, rebinding, release and
// destruction, with real files in a fresh temporary folder.

#include <tests/ini/ini_test_support.h>
#include <tests/support/ScopedTempFolder.h>

#include <storage/Directory.h>
#include <storage/Entry.h>
#include <storage/File.h>
#include <storage/entry_ref.h>

#include <tests/support/bounded_call.h>

#include <sys/stat.h>

#include <functional>
#include <utility>

using ini_test::dump;
namespace {

const char kText[] = "v=1\n[S]\nk = old value that is long\n";

// Each form binds the same file read-write; an edit reaches the file when the document goes.
TEST(Binding, EveryFileForm) {
    struct Form {
        const char* label;
        status_t (*bind)(TIniFile&, const ScopedTempFolder&);
    };
    const Form forms[] = {
        {"Path", [](TIniFile& i,
                    const ScopedTempFolder& t) { return i.SetTo((t / "a.ini").c_str(), B_READ_WRITE, 64); }},
        {"Entry",
         [](TIniFile& i, const ScopedTempFolder& t) {
             BEntry entry((t / "a.ini").c_str());
             return i.SetTo(&entry, B_READ_WRITE, 64);
         }},
        {"Ref",
         [](TIniFile& i, const ScopedTempFolder& t) {
             entry_ref ref;
             ref.set_path((t / "a.ini").c_str());
             return i.SetTo(&ref, B_READ_WRITE, 64);
         }},
        {"FolderAndName",
         [](TIniFile& i, const ScopedTempFolder& t) {
             BDirectory folder(t.path().c_str());
             return i.SetTo(&folder, "a.ini", B_READ_WRITE, 64);
         }},
    };
    for (const Form& form : forms) {
        ScopedTempFolder tmp;
        tmp.write("a.ini", kText);
        {
            TIniFile ini(64);
            EXPECT_EQ(form.bind(ini, tmp), B_OK) << form.label;
            EXPECT_EQ(dump(ini), "S _TIniF_GlobalSec\nP v|1\nS S\nP k|old value that is long\n")
                << form.label;
            ini.ChangeSection("S");
            ini.WriteValue("k", "new");
        }
        // Shorter than before: the file is cut to the written length.
        EXPECT_EQ(tmp.read("a.ini"), "v = 1\n\n[ S ]\nk = new\n\n") << form.label;
    }
}

TEST(Binding, ConstructorForms) {
    ScopedTempFolder tmp;
    tmp.write("a.ini", kText);
    BEntry entry((tmp / "a.ini").c_str());
    entry_ref ref;
    ref.set_path((tmp / "a.ini").c_str());
    BDirectory folder(tmp.path().c_str());
    BFile file((tmp / "a.ini").c_str(), B_READ_ONLY);
    TIniFile byPath((tmp / "a.ini").c_str(), B_READ_ONLY, 64);
    TIniFile byEntry(&entry, B_READ_ONLY, 64);
    TIniFile byRef(&ref, B_READ_ONLY, 64);
    TIniFile byFolder(&folder, "a.ini", B_READ_ONLY, 64);
    TIniFile byStream(&file, 64);
    for (TIniFile* ini : {&byPath, &byEntry, &byRef, &byFolder, &byStream})
        EXPECT_EQ(ini->CountSections(), 2);

    TIniFile unbound(64);
    EXPECT_EQ(unbound.CountSections(), 0);
    EXPECT_EQ(unbound.CurrentSection(), nullptr);
}

// A file that cannot be opened: the error comes back, the document holds only the global section.
TEST(Binding, FileThatCannotBeOpened) {
    ScopedTempFolder tmp;
    tmp.write("locked.ini", kText);
    chmod((tmp / "locked.ini").c_str(), 0);
    const std::string paths[] = {(tmp / "missing.ini"), (tmp / "no/such/folder.ini"),
                                 geteuid() != 0 ? (tmp / "locked.ini") : (tmp / "missing2.ini")};
    for (const std::string& path : paths) {
        TIniFile ini(64);
        EXPECT_NE(ini.SetTo(path.c_str(), B_READ_ONLY, 64), B_OK) << path;
        EXPECT_EQ(dump(ini), "S _TIniF_GlobalSec\n") << path;
        ASSERT_NE(ini.CurrentSection(), nullptr);
        ini.WriteValue("k", "v");
        EXPECT_FALSE(ini.Flush(false)) << "nothing can be written to a file that is not open";
    }
}

// A FIFO would block the read or never end it: every form refuses one (and a link to one) before
// opening it, and the document holds only the global section.
TEST(Binding, AFifoIsRefusedWithoutBlocking) {
    ScopedTempFolder tmp;
    const std::string fifo = (tmp / "pipe.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink(fifo.c_str(), (tmp / "link.ini").c_str()), 0);
    BDirectory folder(tmp.path().c_str());
    const std::pair<const char*, std::function<status_t(TIniFile&)>> forms[] = {
        {"path", [&](TIniFile& ini) { return ini.SetTo(fifo.c_str(), B_READ_ONLY, 64); }},
        {"link", [&](TIniFile& ini) { return ini.SetTo((tmp / "link.ini").c_str(), B_READ_WRITE, 64); }},
        {"entry",
         [&](TIniFile& ini) {
             BEntry entry(fifo.c_str());
             return ini.SetTo(&entry, B_READ_ONLY, 64);
         }},
        {"folder and name", [&](TIniFile& ini) { return ini.SetTo(&folder, "pipe.ini", B_READ_ONLY, 64); }},
    };
    for (const auto& [name, bind] : forms) {
        SCOPED_TRACE(name);
        status_t status = B_OK;
        std::string loaded;
        EXPECT_TRUE(returns_without_blocking(fifo, [&, bind = bind] {
            TIniFile ini(64);
            status = bind(ini);
            loaded = dump(ini);
        }));
        EXPECT_EQ(status, B_BAD_TYPE);
        EXPECT_EQ(loaded, "S _TIniF_GlobalSec\n");
    }
}

// A folder loads nothing: no sections, no current section, and nothing is written into it.
TEST(Binding, Folder) {
    ScopedTempFolder tmp;
    TIniFile ini(tmp.path().c_str(), B_READ_ONLY, 64);
    EXPECT_EQ(ini.CountSections(), 0);
    EXPECT_EQ(ini.CurrentSection(), nullptr);
    BList names;
    ini.EnumSections(&names);
    EXPECT_EQ(names.CountItems(), 0);
    EXPECT_FALSE(ini.Flush(true));

    // Rebinding to a readable file afterwards works as usual.
    tmp.write("a.ini", kText);
    EXPECT_EQ(ini.SetTo((tmp / "a.ini").c_str(), B_READ_ONLY, 64), B_OK);
    EXPECT_EQ(ini.CountSections(), 2);
}

// Rebinding and Unset write pending edits to the old file first; a clean document writes nothing.
TEST(Binding, RebindAndUnsetFlushTheOldFile) {
    ScopedTempFolder tmp;
    tmp.write("a.ini", kText);
    tmp.write("b.ini", "b=2\n");
    TIniFile ini((tmp / "a.ini").c_str(), B_READ_WRITE, 64);
    ini.WriteValue("v", "9");
    EXPECT_EQ(ini.SetTo((tmp / "b.ini").c_str(), B_READ_WRITE, 64), B_OK);
    EXPECT_EQ(tmp.read("a.ini"), "v = 9\n\n[ S ]\nk = old value that is long\n\n");
    EXPECT_EQ(dump(ini), "S _TIniF_GlobalSec\nP b|2\n");

    ini.Unset();
    EXPECT_EQ(tmp.read("b.ini"), "b=2\n") << "clean: left as it was";
    EXPECT_EQ(ini.CountSections(), 0);
    EXPECT_EQ(ini.CurrentSection(), nullptr);
    EXPECT_FALSE(ini.Flush(true));

    TIniFile second((tmp / "b.ini").c_str(), B_READ_WRITE, 64);
    second.WriteValue("c", "3");
    second.Unset();
    EXPECT_EQ(tmp.read("b.ini"), "b = 2\nc = 3\n\n");
}

// A round trip through a real file: every kind of content, written, read back, written again unchanged.
TEST(Binding, RoundTripThroughAFile) {
    ScopedTempFolder tmp;
    std::string path = (tmp / "round.ini");
    {
        BFile create(path.c_str(), B_READ_WRITE | B_CREATE_FILE);
        ASSERT_EQ(create.InitCheck(), B_OK);
    }
    {
        TIniFile ini(path.c_str(), B_READ_WRITE, 2048);
        ini.WriteComment("top");
        ini.WriteValue("Version", 3L);
        ini.ChangeSection("Colours");
        ini.WriteValue("Back", rgb_color{1, 2, 3, 255});
        ini.WriteValue("Scale", 1.5f);
        ini.ChangeSection("");
        ini.WriteValue("", "value only");
    }
    std::string first = tmp.read("round.ini");
    EXPECT_EQ(first,
              "; top\nVersion = 3\n\n[ Colours ]\nBack = 1 2 3 255\nScale = 1.5\n\n[  ]\n = value only\n\n");
    {
        TIniFile ini(path.c_str(), B_READ_WRITE, 2048);
        ini.ChangeSection("colours");
        rgb_color back{};
        float scale = 0;
        EXPECT_TRUE(ini.ReadValue("BACK", &back));
        EXPECT_TRUE(ini.ReadValue("scale", &scale));
        EXPECT_EQ(back.blue, 3);
        EXPECT_EQ(scale, 1.5f);
        EXPECT_TRUE(ini.Flush(true));
    }
    EXPECT_EQ(tmp.read("round.ini"), first);
}

// A file opened only for reading: edits cannot reach it, and Flush says so.
TEST(Binding, ReadOnlyFileKeepsItsText) {
    ScopedTempFolder tmp;
    tmp.write("a.ini", kText);
    {
        TIniFile ini((tmp / "a.ini").c_str(), B_READ_ONLY, 64);
        ini.WriteValue("v", "2");
        EXPECT_FALSE(ini.Flush(false));
    }
    EXPECT_EQ(tmp.read("a.ini"), kText);
}

} // namespace
