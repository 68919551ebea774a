// Installs the build into a fresh prefix and unpacks the Debian package into a fresh root, then plays
// the demo album from each: what a user gets must run without the build tree. Both must also put in
// place what the desktop and the shell look for: the .desktop file, the icon, the manual pages, the
// bash completion and the language tables.

#include <tests/support/ScopedTempFolder.h>
#include <tests/support/file_contents.h>
#include <tests/support/run_program.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The ELF images (programs and libraries) below root, told by their first four bytes.
std::vector<fs::path> elf_images(const fs::path& root) {
    std::vector<fs::path> images;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        char magic[4] = {};
        if (entry.is_regular_file() && std::ifstream(entry.path(), std::ios::binary).read(magic, 4) &&
            std::memcmp(magic,
                        "\x7f"
                        "ELF",
                        4) == 0)
            images.push_back(entry.path());
    }
    return images;
}

// What readelf says of the image's dynamic section.
std::string dynamic_section(const fs::path& image) {
    auto [status, dynamic] = run({"/usr/bin/readelf", "--dynamic", image.string()});
    EXPECT_EQ(status, 0) << image;
    return dynamic;
}

// The values of one kind of entry in readelf's dynamic section, e.g. "Library runpath" or "Shared
// library": "... (RUNPATH)  Library runpath: [value]".
std::vector<std::string> dynamic_values(const std::string& dynamic, const std::string& label) {
    std::vector<std::string> values;
    const std::string marker = label + ": [";
    for (size_t at = dynamic.find(marker); at != std::string::npos; at = dynamic.find(marker, at + 1)) {
        const size_t begin = at + marker.size();
        values.push_back(dynamic.substr(begin, dynamic.find("]\n", begin) - begin));
    }
    return values;
}

bool have_tool(const char* path) {
    return access(path, X_OK) == 0;
}

// Runs a command line through the shell with its standard error joined to its output.
std::pair<int, std::string> run_shell(const std::string& command) {
    return run({"/bin/sh", "-c", command + " 2>&1"});
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// A PNG's width and height from its header chunk; 0 x 0 for anything else.
std::pair<uint32_t, uint32_t> png_size(const fs::path& path) {
    const std::string bytes = read_file(path);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto big_endian = [&bytes](size_t at) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; i++)
            value = value << 8 | uint8_t(bytes[at + i]);
        return value;
    };
    return {big_endian(16), big_endian(20)};
}

// What the desktop and the shell find below share/ of an install.
void check_desktop_data(const fs::path& root) {
    const fs::path share = root / "share";
    const fs::path desktop = share / "applications/kestrune-player.desktop";
    ASSERT_TRUE(fs::exists(desktop));
    const std::string entry = read_file(desktop);
    for (const char* line : {"Exec=kestrune-player", "Icon=kestrune\n", "MimeType=", "application/zip;",
                             "application/x-7z-compressed;", "audio/x-mpegurl;"})
        EXPECT_NE(entry.find(line), std::string::npos) << line << " missing in\n" << entry;
    if (have_tool("/usr/bin/desktop-file-validate")) {
        auto [valid, complaints] = run_shell("/usr/bin/desktop-file-validate " + quoted(desktop));
        EXPECT_EQ(valid, 0) << complaints;
        EXPECT_EQ(complaints, "");
    }

    EXPECT_TRUE(fs::exists(share / "icons/hicolor/scalable/apps/kestrune.svg"));
#if KESTRUNE_PNG_ICONS
    for (uint32_t size : {16u, 32u, 48u, 64u, 128u, 256u}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(png_size(share / "icons/hicolor" / name / "apps/kestrune.png"), std::make_pair(size, size))
            << name;
    }
#endif

    for (const char* page : {"kestrune-play", "kestrune-player", "kestrune-make-album", "kestrune-rsrc"}) {
        const fs::path file = share / "man/man1" / (std::string(page) + ".1.gz");
        ASSERT_TRUE(fs::exists(file)) << file;
        // groff with every warning on: a page it complains about renders wrongly somewhere.
        auto [checked, warnings] = run_shell("gzip -dc " + quoted(file) + " | groff -man -Tutf8 -ww -z");
        EXPECT_EQ(checked, 0) << page;
        EXPECT_EQ(warnings, "") << page;
        if (have_tool("/usr/bin/man")) {
            auto [shown, text] = run_shell("MANWIDTH=80 /usr/bin/man -l " + quoted(file));
            EXPECT_EQ(shown, 0) << text;
            EXPECT_NE(text.find("NAME"), std::string::npos) << text;
            // The NAME line, however the formatter spaced it.
            EXPECT_TRUE(std::regex_search(text, std::regex("NAME\n +" + std::string(page) + " +- "))) << text;
        }
    }

    for (const char* program : {"kestrune-play", "kestrune-player"}) {
        const fs::path completion = share / "bash-completion/completions" / program;
        ASSERT_TRUE(fs::exists(completion)) << program;
        auto [parsed, parseOut] = run_shell("bash -n " + quoted(completion));
        EXPECT_EQ(parsed, 0) << parseOut;
    }

    for (const char* language : {"en.llt", "de.llt"})
        EXPECT_TRUE(fs::exists(share / "kestrune/languages" / language)) << language;
}

// Writes the demo album with the installed tool and plays it with the installed player. The player
// must find its add-ons and the roster its translators inside the root, never in the build tree.
void play_demo_album(const fs::path& root, const fs::path& work) {
    const fs::path bin = root / "bin";
    for (const char* program : {"kestrune-play", "kestrune-make-album", "kestrune-rsrc"})
        EXPECT_TRUE(fs::exists(bin / program)) << program;
    for (const char* image : {"libplatform.so", "add-ons/Kestrune.so", "add-ons/SndfileDecoder.so",
                              "translators/ArchiveTranslator.so"})
        EXPECT_TRUE(fs::exists(root / "lib/kestrune" / image)) << image;

    // No image may find its libraries through the build tree: an absolute RUNPATH there would hide a
    // broken relative one for as long as the build tree exists.
    for (const fs::path& image : elf_images(root)) {
        const std::string dynamic = dynamic_section(image);
        EXPECT_EQ(dynamic.find(KESTRUNE_BUILD_DIR), std::string::npos) << image << "\n" << dynamic;
        const bool linksPlatform = dynamic.find("libplatform.so") != std::string::npos;
        EXPECT_TRUE(!linksPlatform || dynamic.find("RUNPATH") != std::string::npos) << image << "\n"
                                                                                    << dynamic;
    }

    const fs::path album = work / "album";
    auto [made, madeOut] = run({(bin / "kestrune-make-album").string(), album.string()});
    ASSERT_EQ(made, 0) << madeOut;
    auto [played, out] = run({(bin / "kestrune-play").string(), "--null", (album / "album.zip").string(),
                              (album / "album.7z").string()});
    EXPECT_EQ(played, 0) << out;
    // Each tone once from the zip and once from the 7z.
    for (const char* track : {"Low A.flac", "Middle C.ogg", "High E.wav"}) {
        size_t first = out.find(track);
        ASSERT_NE(first, std::string::npos) << track << " not played:\n" << out;
        EXPECT_NE(out.find(track, first + 1), std::string::npos) << track << " played once only:\n" << out;
    }
}

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        // Only the translators of the install may be found.
        unsetenv("KESTRUNE_TRANSLATORS");
    }
    ScopedTempFolder folder;
};

TEST_F(InstallTest, PrefixPlaysTheDemoAlbum) {
    const fs::path prefix = folder / "prefix";
    auto [status, out] =
        run({CMAKE_COMMAND_PATH, "--install", KESTRUNE_BUILD_DIR, "--prefix", prefix.string()});
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(fs::exists(prefix / "share/doc/kestrune/copyright"));
    check_desktop_data(prefix);
    play_demo_album(prefix, folder.path());
}

TEST_F(InstallTest, DebianPackagePlaysTheDemoAlbum) {
    const fs::path packages = folder / "packages";
    auto [built, buildOut] =
        run({CPACK_COMMAND_PATH, "--config", std::string(KESTRUNE_BUILD_DIR) + "/CPackConfig.cmake", "-B",
             packages.string()});
    ASSERT_EQ(built, 0) << buildOut;
    std::vector<fs::path> debs;
    for (const auto& entry : fs::directory_iterator(packages))
        if (entry.path().extension() == ".deb")
            debs.push_back(entry.path());
    ASSERT_EQ(debs.size(), 1u) << buildOut;

    auto [fieldsStatus, fields] = run({"/usr/bin/dpkg-deb", "--field", debs[0].string()});
    ASSERT_EQ(fieldsStatus, 0);
    EXPECT_NE(fields.find("Package: kestrune\n"), std::string::npos) << fields;
    // The version comes from the project, the dependencies from the libraries the images link.
    EXPECT_NE(fields.find("Version: " KESTRUNE_VERSION), std::string::npos) << fields;
    for (const char* library : {"libsndfile1", "libarchive13", "libasound2", "libstdc++6"})
        EXPECT_NE(fields.find(library), std::string::npos) << library << " missing in\n" << fields;

    // The platform library is private to the package (found through RUNPATH), so the package has
    // nothing for ldconfig: no maintainer scripts at all.
    auto [listed, control] =
        run({"/bin/sh", "-c", "dpkg-deb --ctrl-tarfile " + quoted(debs[0]) + " | tar -t"});
    ASSERT_EQ(listed, 0);
    for (const char* script : {"postinst", "postrm", "preinst", "prerm", "triggers"})
        EXPECT_EQ(control.find(script), std::string::npos) << control;
    if (have_tool("/usr/bin/lintian")) {
        auto [linted, report] = run_shell("/usr/bin/lintian --no-tag-display-limit " + quoted(debs[0]));
        // Warnings may stay (the package's README lists them with why); errors may not.
        EXPECT_EQ(linted, 0) << report;
        EXPECT_EQ(("\n" + report).find("\nE: "), std::string::npos) << report;
    }

    const fs::path root = folder / "root";
    auto [unpacked, unpackOut] = run({"/usr/bin/dpkg-deb", "-x", debs[0].string(), root.string()});
    ASSERT_EQ(unpacked, 0) << unpackOut;
    EXPECT_TRUE(fs::exists(root / "usr/share/doc/kestrune/copyright"));
    EXPECT_TRUE(fs::exists(root / "usr/share/doc/kestrune/changelog.gz"));
    check_desktop_data(root / "usr");
    play_demo_album(root / "usr", folder.path());
}

// The build tree is laid out as the install is, and its images find their libraries as the
// install's do: through the same RUNPATH, relative to themselves. No image of the build tree (the
// tests' own included) has an empty element, through which the loader would look in whatever folder
// a program is started from.
TEST_F(InstallTest, BuildTreeImagesFindTheirLibrariesAsTheInstallsDo) {
    const fs::path build = KESTRUNE_BUILD_DIR;
    const fs::path prefix = folder / "prefix";
    auto [installed, installOut] =
        run({CMAKE_COMMAND_PATH, "--install", KESTRUNE_BUILD_DIR, "--prefix", prefix.string()});
    ASSERT_EQ(installed, 0) << installOut;
    for (const fs::path& image : elf_images(prefix)) {
        const fs::path built = build / fs::relative(image, prefix);
        EXPECT_EQ(dynamic_values(dynamic_section(built), "Library runpath"),
                  dynamic_values(dynamic_section(image), "Library runpath"))
            << built;
    }
    for (const char* part : {"bin", "lib"}) {
        for (const fs::path& image : elf_images(build / part)) {
            const std::string dynamic = dynamic_section(image);
            EXPECT_EQ(dynamic.find("(RPATH)"), std::string::npos) << image << "\n" << dynamic;
            for (const std::string& runpath : dynamic_values(dynamic, "Library runpath"))
                EXPECT_TRUE(runpath.empty() || (runpath.front() != ':' && runpath.back() != ':' &&
                                                runpath.find("::") == std::string::npos))
                    << image << ": " << runpath;
        }
    }

    // Started in a folder that holds a broken file named after each library it needs, the player
    // loads none of them.
    const fs::path player = build / "bin/kestrune-play";
    ScopedTempFolder decoys;
    const std::vector<std::string> needed = dynamic_values(dynamic_section(player), "Shared library");
    ASSERT_FALSE(needed.empty());
    for (const std::string& library : needed)
        write_file(decoys / library, "not a library");
    const fs::path here = fs::current_path();
    fs::current_path(decoys.path());
    auto [status, out] = run({player.string(), "--version"});
    fs::current_path(here);
    EXPECT_EQ(status, 0) << out;
}

} // namespace
