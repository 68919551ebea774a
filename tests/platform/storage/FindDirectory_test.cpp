/*
 * Tests find_directory and open_private_temp_folder, which turn environment variables into the
 * folders the program uses. TMPDIR, HOME and XDG_CONFIG_HOME are pointed into the test's own
 * temporary folder through ScopedEnv. The temp base must be a real folder, owned by the effective
 * user and closed to everyone else; it is made when missing and refused with an explanation when
 * something unsuitable sits in its place. The settings folder, in contrast, is created on request
 * alone.
 */
#include <storage/FindDirectory.h>
#include <storage/Path.h>
#include <storage/StorageDefs.h>

#include <tests/support/ScopedEnv.h>
#include <tests/support/ScopedTempFolder.h>

#include <functional>
#include <optional>
#include <sys/stat.h>

namespace {

using FindDirectoryTest = TempFolderTest;

// Has to match the name find_directory builds; the user id keeps users sharing a temp folder
// apart, for example "kestrune-1000" for id 1000.
std::string base_name() {
    return "kestrune-" + std::to_string(geteuid());
}

TEST_F(FindDirectoryTest, TempBaseIsCreatedPrivate) {
    MakeFolder("tmp");
    // The trailing slash is deliberate: the resulting path must not contain a doubled one.
    ScopedEnv tmp("TMPDIR", (Path("tmp") + "/").c_str());
    BPath path;
    ASSERT_EQ(find_directory(B_COMMON_TEMP_DIRECTORY, &path), B_OK);
    EXPECT_EQ(std::string(path.Path()), Path("tmp/" + base_name()));
    struct stat st;
    // lstat does not follow links, so a link in place of the folder would fail the folder check.
    // The mask 07777 below also covers the setuid, setgid and sticky bits.
    ASSERT_EQ(lstat(path.Path(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    // The same folder, kept open for the caller: a descriptor of the very node checked.
    std::string name;
    int fd = -1;
    ASSERT_EQ(open_private_temp_folder(&name, &fd, nullptr), B_OK);
    EXPECT_EQ(name, path.Path());
    struct stat held;
    ASSERT_EQ(fstat(fd, &held), 0);
    EXPECT_EQ(held.st_ino, st.st_ino);
    // The descriptor belongs to the caller, who must close it.
    close(fd);

    // Found again as it is, with what was put inside.
    MakeFile("tmp/" + base_name() + "/kept");
    BPath again;
    ASSERT_EQ(find_directory(B_COMMON_TEMP_DIRECTORY, &again), B_OK);
    EXPECT_EQ(again, path);
    EXPECT_TRUE(Exists("tmp/" + base_name() + "/kept"));

    char buffer[B_PATH_NAME_LENGTH];
    ASSERT_EQ(find_directory(B_COMMON_TEMP_DIRECTORY, dev_t(-1), false, buffer, sizeof buffer), B_OK);
    EXPECT_STREQ(buffer, path.Path());
    // The length of the path without its terminating zero is one byte too few, so it must be
    // refused rather than cut short.
    EXPECT_EQ(find_directory(B_COMMON_TEMP_DIRECTORY, dev_t(-1), false, buffer, int32(strlen(path.Path()))),
              B_NAME_TOO_LONG);

    // Made again under a umask that would leave even the owner out: still usable and private.
    std::filesystem::remove_all(path.Path());
    // Under this umask a plain mkdir with 0700 would give mode 0, so the mode has to be set after
    // creation. The umask applies to the whole process and is restored before any assertion can
    // leave the test.
    mode_t old = umask(0777);
    status_t status = find_directory(B_COMMON_TEMP_DIRECTORY, &again);
    umask(old);
    ASSERT_EQ(status, B_OK);
    ASSERT_EQ(lstat(path.Path(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(FindDirectoryTest, UnsafeTempBaseIsRefused) {
    MakeFolder("tmp");
    ScopedEnv tmp("TMPDIR", Path("tmp").c_str());
    const std::string base = "tmp/" + base_name();
    MakeFolder("elsewhere");
    // The link's target is itself private, so the first case below can be refused for being a link
    // and for no other reason.
    std::filesystem::permissions(Path("elsewhere"), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);

    // The problem is told in words a user can act on, and no descriptor is handed out.
    const struct {
        const char* what;
        std::function<void()> plant;
        status_t status;
        const char* problem;
    } cases[] = {
        {"link to a private folder", [&] { MakeLink(Path("elsewhere"), base); }, B_NOT_A_DIRECTORY,
         "is a link"},
        {"dangling link", [&] { MakeLink(Path("nowhere"), base); }, B_NOT_A_DIRECTORY, "is a link"},
        {"file", [&] { MakeFile(base); }, B_NOT_A_DIRECTORY, "is not a folder"},
        {"open to others",
         [&] {
             MakeFolder(base);
             chmod(Path(base).c_str(), 0755);
         },
         B_NOT_ALLOWED, "has mode 0755, open to group or others"},
        {"open to the group",
         [&] {
             MakeFolder(base);
             chmod(Path(base).c_str(), 0770);
         },
         B_NOT_ALLOWED, "has mode 0770, open to group or others"},
    };
    for (const auto& c : cases) {
        // Clears what the previous case planted; remove_all deletes a link without following it,
        // so "elsewhere" survives.
        std::filesystem::remove_all(Path(base));
        c.plant();
        BPath path;
        EXPECT_EQ(find_directory(B_COMMON_TEMP_DIRECTORY, &path), c.status) << c.what;
        EXPECT_NE(path.InitCheck(), B_OK) << c.what;
        std::string name, problem;
        // An unusual starting value tells an untouched descriptor from one that was reset to -1.
        // The name, in contrast, is filled in even on failure, so that a message can say which
        // folder is meant.
        int fd = -7;
        EXPECT_EQ(open_private_temp_folder(&name, &fd, &problem), c.status) << c.what;
        EXPECT_EQ(name, Path(base)) << c.what;
        EXPECT_EQ(problem, c.problem) << c.what;
        EXPECT_EQ(fd, -7) << c.what;
    }
    // The dangling link must not have been used to create its target.
    EXPECT_FALSE(Exists("nowhere"));

    // Giving a folder to another user normally takes root, so this part runs for root alone, which
    // is also why the expected text ends in 0.
    if (geteuid() == 0) {
        std::filesystem::remove_all(Path(base));
        MakeFolder(base);
        chmod(Path(base).c_str(), 0700);
        ASSERT_EQ(chown(Path(base).c_str(), 12345, 12345), 0);
        BPath path;
        EXPECT_EQ(find_directory(B_COMMON_TEMP_DIRECTORY, &path), B_NOT_ALLOWED) << "foreign owner";
        std::string name, problem;
        int fd = -1;
        EXPECT_EQ(open_private_temp_folder(&name, &fd, &problem), B_NOT_ALLOWED);
        EXPECT_EQ(problem, "is owned by user 12345, not by 0");
    }

    // TMPDIR itself must already exist; just the private folder inside it is created.
    ScopedEnv missing("TMPDIR", Path("no such folder").c_str());
    BPath path;
    EXPECT_EQ(find_directory(B_COMMON_TEMP_DIRECTORY, &path), B_ENTRY_NOT_FOUND);
}

TEST_F(FindDirectoryTest, UserSettingsFolder) {
    ScopedEnv home("HOME", Path("home").c_str());
    // Whatever the caller's environment names does not count below.
    ScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
    {
        ScopedEnv config("XDG_CONFIG_HOME", Path("config").c_str());
        BPath path;
        ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path), B_OK);
        EXPECT_EQ(std::string(path.Path()), Path("config"));
        // Without the create argument the path is computed and returned although the folder is not
        // there.
        EXPECT_FALSE(Exists("config"));
        ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);
        EXPECT_TRUE(std::filesystem::is_directory(Path("config")));
    }
    // A value that is not an absolute path counts as no value at all, and the folder falls back to
    // .config under HOME.
    for (const char* config : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        ScopedEnv unset("XDG_CONFIG_HOME", config);
        BPath path;
        ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path), B_OK);
        EXPECT_EQ(std::string(path.Path()), Path("home/.config")) << (config ? config : "(unset)");
    }
    BPath path;
    // "home" has not been made so far, so creating the settings folder includes its missing
    // parent.
    ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);
    EXPECT_TRUE(std::filesystem::is_directory(Path("home/.config")));

    ASSERT_EQ(find_directory(B_USER_DIRECTORY, &path), B_OK);
    EXPECT_EQ(std::string(path.Path()), Path("home"));
    EXPECT_EQ(find_directory(B_DESKTOP_DIRECTORY, &path), B_BAD_VALUE);
    EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, nullptr), B_BAD_VALUE);
}

} // namespace
