// The whole chain through the real programs: kestrune-play loads the archive add-on and the decoder
// add-on, the archive add-on asks the archive translator, and the tones written into an archive come
// out of --out as WAV files with the very same samples.

#include <host/playlist_file.h>
#include <tests/host/host_test_support.h>
#include <tests/support/growing_file.h>
#include <tests/support/zip_quine.h>
#include <tools/album_writer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

class PlayArchive : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(tmp);
        std::string error;
        TToneSpec tone;
        tone.seconds = 0.4;
        tone.format = TToneFormat::kFlac;
        ASSERT_TRUE(write_tone(dir / "track.flac", tone, error)) << error;
        tone.frequency = 330;
        tone.format = TToneFormat::kWav;
        tone.channels = 1;
        tone.sampleRate = 22050;
        ASSERT_TRUE(write_tone(dir / "other.wav", tone, error)) << error;
        tone.format = TToneFormat::kOgg;
        tone.channels = 2;
        ASSERT_TRUE(write_tone(dir / "voice.ogg", tone, error)) << error;
        write_text(dir / "notes.txt", "not audio\n");
        // Equal names in two sub-folders, a folder entry and a text file among the tones.
        ASSERT_TRUE(write_archive(archive, TArchiveFormat::kZip,
                                  {{"CD1/", ""},
                                   {"CD1/track.flac", dir / "track.flac"},
                                   {"CD2/track.flac", dir / "other.wav"},
                                   {"CD2/voice.ogg", dir / "voice.ogg"},
                                   {"notes.txt", dir / "notes.txt"}},
                                  error))
            << error;
        ASSERT_TRUE(
            write_archive(sevenZip, TArchiveFormat::kSevenZip, {{"track.flac", dir / "track.flac"}}, error))
            << error;
    }

    TRunResult Play(const std::vector<std::string>& args) {
        std::vector<std::string> argv{KESTRUNE_PLAY_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_program(argv, {"TMPDIR=" + tmp});
    }

    // True when a work folder is left anywhere under the test's temporary folder.
    bool WorkFolderLeft() {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp)) {
            if (entry.path().filename() == "ZEPAR") {
                return true;
            }
        }
        return false;
    }

    ScopedTempFolder dir;
    std::string tmp = dir / "tmp";
    std::string archive = dir / "album.zip";
    std::string sevenZip = dir / "more.7z";
};

TEST_F(PlayArchive, OutWritesEveryTrackWithTheSourceSamples) {
    const std::string out = dir / "wav";
    const TRunResult run = Play({"--out", out, archive, sevenZip});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("4 written, 1 skipped, 0 failed"), std::string::npos) << run.out;
    // Three entries named track.flac, from two folders and two archives, stay apart by number.
    ASSERT_EQ(folder_names(out), (std::vector<std::string>{"01 - track.wav", "02 - track.wav",
                                                           "03 - voice.wav", "04 - track.wav"}))
        << "the text entry and the folder entry are no tracks";

    const std::pair<std::string, std::string> pairs[] = {{"01 - track.wav", "track.flac"},
                                                         {"02 - track.wav", "other.wav"},
                                                         {"03 - voice.wav", "voice.ogg"},
                                                         {"04 - track.wav", "track.flac"}};
    for (const auto& [written, source] : pairs) {
        std::vector<short> got, want;
        int gotChannels = 0, wantChannels = 0, gotRate = 0, wantRate = 0;
        ASSERT_TRUE(read_samples(out + "/" + written, got, gotChannels, gotRate)) << written;
        ASSERT_TRUE(read_samples(dir / source, want, wantChannels, wantRate)) << source;
        EXPECT_EQ(gotChannels, wantChannels) << written;
        EXPECT_EQ(gotRate, wantRate) << written;
        EXPECT_EQ(got.size(), want.size()) << written;
        EXPECT_TRUE(got == want) << written << ": samples differ";
    }
    EXPECT_FALSE(WorkFolderLeft()) << "Cleanup removes the work folder at exit";
}

// The lines of a program's output.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST_F(PlayArchive, ListPrintsTheEntriesInArchiveOrderAndExtractsNothing) {
    const TRunResult virtualRun = Play({"--list", "--virtual-paths", archive});
    ASSERT_EQ(virtualRun.status, 0) << virtualRun.err;
    const std::vector<std::string> lines = lines_of(virtualRun.out);
    const std::string tail[] = {"/0/", "/1/track.flac", "/2/track.flac", "/3/voice.ogg", "/4/notes.txt"};
    ASSERT_EQ(lines.size(), 5u) << virtualRun.out;
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_EQ(lines[i], lines[0].substr(0, lines[0].size() - 3) + tail[i]);
        EXPECT_NE(lines[i].find("/ZEPAR/" + archive.substr(1) + "/"), std::string::npos) << lines[i];
    }

    // Without the option each line is the entry's path in the archive (its name at least).
    const TRunResult run = Play({"--list", archive});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> names = lines_of(run.out);
    ASSERT_EQ(names.size(), 5u) << run.out;
    for (size_t i = 1; i < names.size(); i++) {
        const std::string name = tail[i].substr(3);
        EXPECT_EQ(names[i].substr(names[i].size() - std::min(names[i].size(), name.size())), name)
            << names[i];
        EXPECT_EQ(names[i].find("ZEPAR"), std::string::npos) << names[i];
    }
    EXPECT_FALSE(WorkFolderLeft());
    // -v says which translator lists it, and tells nothing a listing does not show.
    const TRunResult verbose = Play({"--list", "-v", archive});
    EXPECT_NE(verbose.err.find(archive + ": 5 entries, listed by "), std::string::npos) << verbose.err;
    EXPECT_EQ(verbose.err.find("not a track"), std::string::npos) << verbose.err;

    const TRunResult plain = Play({"--list", dir / "other.wav"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.err.find(dir / "other.wav" + ": not an archive"), std::string::npos) << plain.err;
}

// A stop signal ends an extraction in progress, on the host's thread (the first track) and on the
// worker that extracts the next track while one plays: two 1 GiB entries of zeros (about 5 MB deflated each,
// written by Python's zipfile) take seconds to extract, and the run must end well before that.
TEST_F(PlayArchive, StopSignalsEndARunningExtraction) {
    std::string error;
    TToneSpec tone;
    tone.seconds = 30;
    tone.sampleRate = 8000;
    tone.channels = 1;
    ASSERT_TRUE(write_tone(dir / "long.wav", tone, error)) << error;
    const char* script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
        "    if len(sys.argv) > 2:\n"
        "        z.write(sys.argv[2], '01 long.wav')\n"
        "    block = bytes(1 << 20)\n"
        "    for name in ('02 zeros.wav', '03 zeros.wav'):\n"
        "        with z.open(name, 'w', force_zip64=True) as f:\n"
        "            for _ in range(1024):\n"
        "                f.write(block)\n";
    const std::string first = dir / "first.zip";
    const std::string next = dir / "next.zip";
    ASSERT_EQ(run_program({"/usr/bin/python3", "-c", script, first}).status, 0);
    ASSERT_EQ(run_program({"/usr/bin/python3", "-c", script, next, dir / "long.wav"}).status, 0);

    // How long the whole entries take here, to which a stopped run is compared (two of them, so that a
    // signal late on a loaded machine still finds one being extracted): on a fast disk 1 GiB
    // of zeros goes by in well under a second.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Play({"--null", first}).status, 1);
    const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const std::string base = tmp + "/kestrune-" + std::to_string(getuid());
    struct Case {
        std::string archive;
        int signal;
        // Signals sent together (timeout(1) signals the child and then its group): the repeat is the
        // same request, not an order to end before cleaning up.
        int times;
    };
    for (const Case& c : {Case{first, SIGINT, 1}, Case{next, SIGTERM, 1}, Case{next, SIGTERM, 2}}) {
        SCOPED_TRACE(c.archive);
        ScopedTempFolder capture;
        const TRunningProgram program =
            start_program({KESTRUNE_PLAY_PATH, "--silent", c.archive}, {"TMPDIR=" + tmp}, capture);
        ASSERT_GT(program.pid, 0);
        // Signalled once the part file has started to grow, long before it is complete.
        // What one look saw is kept: folders come and go under the base meanwhile, so a second look
        // may miss the file.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        uintmax_t seen = 0;
        while ((seen = largest_growing_file(base, program.pid)) < (8u << 20) &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_GE(seen, 8u << 20) << "the extraction never started";
        const auto signalled = std::chrono::steady_clock::now();
        for (int i = 0; i < c.times; i++) {
            ASSERT_EQ(kill(program.pid, c.signal), 0);
        }
        TRunResult run;
        ASSERT_TRUE(finish_program_within(program, 20, run)) << run.err;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
        // Not a speed target: without the stop the run takes about the whole entry's time, so well
        // under it means the extraction was cut short, with room for a busy machine.
        EXPECT_LT(seconds, whole * 0.6)
            << "the run ended only after the extraction (" << whole << " s for the whole entry)";
        EXPECT_EQ(run.status, 128 + c.signal) << run.err;
        EXPECT_EQ(run.err.find("failed"), std::string::npos) << "a stop is no failure: " << run.err;
        EXPECT_NE(run.out.find("(interrupted)"), std::string::npos) << run.out;
        EXPECT_TRUE(std::filesystem::is_empty(base)) << "nothing left under " << base;
    }
}

// Memory running out (here an address-space limit, from where loading the add-ons just fits to where
// everything does) fails a track or the run, with Cleanup, never aborts the program, and what it could
// not remove is removed by the next start. Sanitizers reserve more address space than any of these limits.
TEST_F(PlayArchive, MemoryRunningOutFailsTracksNotTheProgram) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#endif
#endif
    // No Ogg Vorbis here: libvorbis does not check its allocations (it faults in _make_words when
    // malloc fails), which nothing of ours can catch.
    std::string error;
    const std::string lossless = dir / "lossless.zip";
    ASSERT_TRUE(write_archive(lossless, TArchiveFormat::kZip,
                              {{"CD1/track.flac", dir / "track.flac"}, {"CD2/other.wav", dir / "other.wav"}},
                              error))
        << error;
    const std::string base = tmp + "/kestrune-" + std::to_string(getuid());
    for (int megabytes = 30; megabytes <= 90; megabytes += 2) {
        const TRunResult run = run_program({"/usr/bin/prlimit", "--as=" + std::to_string(megabytes << 20),
                                            KESTRUNE_PLAY_PATH, "--null", lossless, sevenZip},
                                           {"TMPDIR=" + tmp});
        // 127: the dynamic loader could not map the program at all, before any code of ours ran.
        EXPECT_TRUE(run.status <= 1 || run.status == 127) << megabytes << " MiB: " << run.status << "\n"
                                                          << run.err;
        EXPECT_EQ(run.signal, 0) << megabytes << " MiB\n" << run.err;
    }
    // What a run without memory to clean up left is finished by the next start.
    EXPECT_EQ(run_program({KESTRUNE_PLAY_PATH, "--null", lossless}, {"TMPDIR=" + tmp}).status, 0);
    EXPECT_TRUE(!std::filesystem::exists(base) || std::filesystem::is_empty(base));
}

// A work folder base that another user could have planted (here, open to group and others) makes
// the add-on use a fresh folder; the player tells the user why, as a warning, and plays on.
TEST_F(PlayArchive, AnUnusableWorkFolderBaseIsToldAsAWarning) {
    const std::string base = tmp + "/kestrune-" + std::to_string(getuid());
    ASSERT_TRUE(std::filesystem::create_directory(base));
    ASSERT_EQ(chmod(base.c_str(), 0755), 0);
    const TRunResult run = Play({"--null", sevenZip});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("kestrune-play: " + base + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("1 decoded, 0 skipped, 0 failed"), std::string::npos) << run.out;
}

TEST_F(PlayArchive, AboutShowsTheArchiveAddOnWithItsTranslator) {
    const TRunResult run = Play({"--about"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("* About Kestrune *"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Installed Translators:\n\n+ "), std::string::npos) << run.err;
}

// A password file, private to the user: its passwords are tried in order, the file is never echoed,
// and a file others may read is refused before anything plays. Without any password (no file, no
// terminal) the encrypted entries fail with that cause.
TEST_F(PlayArchive, APasswordFileOpensEncryptedZipsAndMustBePrivate) {
    const std::string secret = dir / "secret.zip";
    const TRunResult zipped = run_program(
        {"/usr/bin/zip", "-q", "-j", "-P", "sesame", secret, dir / "track.flac", dir / "other.wav"});
    ASSERT_EQ(zipped.status, 0) << zipped.err;
    const std::string passwords = dir / "passwords";
    write_text(passwords, "open barley\nsesame\n");
    ASSERT_EQ(chmod(passwords.c_str(), 0600), 0);

    const TRunResult played = Play({"--null", "--password-file", passwords, secret});
    EXPECT_EQ(played.status, 0) << played.out << played.err;
    EXPECT_NE(played.out.find("2 decoded, 0 skipped, 0 failed"), std::string::npos)
        << played.out << played.err;
    EXPECT_EQ((played.out + played.err).find("sesame"), std::string::npos);

    ASSERT_EQ(chmod(passwords.c_str(), 0640), 0);
    const TRunResult refused = Play({"--null", "--password-file", passwords, secret});
    EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("may be read by others"), std::string::npos) << refused.err;

    const TRunResult none = Play({"--null", secret});
    EXPECT_EQ(none.status, 1) << none.out << none.err;
    // Told once, not once per entry.
    EXPECT_NE(none.err.find("01/02  other.wav: failed, cannot extract: encrypted, a password is needed"),
              std::string::npos)
        << none.err;
    EXPECT_NE(none.err.find("1 more track failed the same way (encrypted, a password is needed)"),
              std::string::npos)
        << none.err;
}

// A box set of zips (and a 7z) inside a zip plays as one playlist: each inner archive's tracks in its
// place, named after what they lie within; one nested deeper than --archive-depth is told.
TEST_F(PlayArchive, ArchivesInsideAnArchivePlayInPlaceAndTooDeepIsTold) {
    std::string error;
    const std::string cd1 = dir / "CD1.zip";
    ASSERT_TRUE(write_archive(cd1, TArchiveFormat::kZip,
                              {{"02 Song.wav", dir / "other.wav"}, {"01 Intro.flac", dir / "track.flac"}},
                              error))
        << error;
    const std::string box = dir / "Box Set.zip";
    ASSERT_TRUE(write_archive(box, TArchiveFormat::kZip,
                              {{"CD2.7z", sevenZip}, {"CD1.zip", cd1}, {"Booklet.ogg", dir / "voice.ogg"}},
                              error))
        << error;
    const TRunResult run = Play({"--null", box});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // Natural order of the outer entries, then of each inner archive's.
    const size_t first = run.out.find("01/04  Booklet.ogg");
    const size_t second = run.out.find("02/04  Box Set.zip: CD1.zip: 01 Intro.flac");
    const size_t third = run.out.find("03/04  Box Set.zip: CD1.zip: 02 Song.wav");
    const size_t fourth = run.out.find("04/04  Box Set.zip: CD2.7z: track.flac");
    EXPECT_TRUE(first != std::string::npos && first < second && second < third && third < fourth &&
                fourth != std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("4 decoded, 0 skipped, 0 failed"), std::string::npos) << run.out;

    const std::string deeper = dir / "deeper.zip";
    ASSERT_TRUE(write_archive(deeper, TArchiveFormat::kZip, {{"Box Set.zip", box}}, error)) << error;
    const TRunResult limited = Play({"--null", "--archive-depth", "1", deeper});
    EXPECT_NE(limited.err.find("Box Set.zip: CD1.zip: cannot list the archive: archive nested too deep"),
              std::string::npos)
        << limited.err;
    EXPECT_NE(limited.out.find("Booklet.ogg"), std::string::npos) << limited.out;

    // Listed, an inner archive's entries are named by what lies between them and the archive given,
    // and each inner archive by what it lies within, never by its file in the work folder.
    const TRunResult listed = Play({"--list", deeper});
    EXPECT_EQ(listed.status, 0) << listed.err;
    const std::vector<std::string> lines = lines_of(listed.out);
    for (const char* line : {"Box Set.zip", "Box Set.zip: CD1.zip", "Box Set.zip: CD1.zip: 01 Intro.flac",
                             "Box Set.zip: CD2.7z: track.flac"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << listed.out;
    }
    EXPECT_NE(listed.err.find("\ndeeper.zip: Box Set.zip: CD1.zip: 2 entries\n"), std::string::npos)
        << listed.err;
    EXPECT_EQ(listed.err.find(tmp), std::string::npos) << listed.err;
}

// An inner archive is known by its content, whatever its name: a zip called "CD1" plays in its place;
// an entry of no known kind that is no archive stays a track (and plays as the file it is).
TEST_F(PlayArchive, AnInnerArchiveNamedLikeNoArchiveIsExpandedByItsContent) {
    std::string error;
    const std::string cd1 = dir / "CD1.zip";
    ASSERT_TRUE(write_archive(cd1, TArchiveFormat::kZip, {{"01 Intro.flac", dir / "track.flac"}}, error))
        << error;
    const std::string box = dir / "Box Set.zip";
    ASSERT_TRUE(write_archive(box, TArchiveFormat::kZip,
                              {{"CD1", cd1},
                               {"more.dat", sevenZip},
                               {"readme", dir / "notes.txt"},
                               {"Booklet.ogg", dir / "voice.ogg"}},
                              error))
        << error;
    const TRunResult run = Play({"--null", box});
    EXPECT_NE(run.out.find("Box Set.zip: CD1: 01 Intro.flac"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Box Set.zip: more.dat: track.flac"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("3 decoded, 1 skipped, 0 failed"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("readme"), std::string::npos) << run.err;
    EXPECT_FALSE(WorkFolderLeft());
}

// A zip that holds itself (its entry inflates to the very zip) ends at the depth limit, told once and
// clearly; the album beside it plays, and nothing of the levels is left.
TEST_F(PlayArchive, AZipThatHoldsItselfEndsAtTheDepthLimit) {
    const std::string box = dir / "box.zip";
    ASSERT_TRUE(write_zip_quine(box, "again.zip"));
    const TRunResult run = Play({"--null", box, archive});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(
        run.err.find("skipped box.zip: again.zip: again.zip: again.zip: again.zip: again.zip: cannot list "
                     "the archive: archive nested too deep: the limit is 4 deep"),
        std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("3 decoded, 2 skipped, 0 failed"), std::string::npos) << run.out;
    EXPECT_FALSE(WorkFolderLeft());
}

} // namespace

// A playlist the desktop player saves names entries of an archive; read back, it brings exactly those
// entries, in its order, among plain files, and tells a name the archive no longer lists.
TEST_F(PlayArchive, ASavedPlaylistBringsBackTheEntriesItNames) {
    const std::string playlist = dir / "saved.m3u8";
    std::string error;
    ASSERT_TRUE(write_playlist(playlist,
                               {{archive, "CD2/voice.ogg", "voice", 0.4},
                                {dir / "other.wav", "", "other", 0.4},
                                {archive, "CD1/track.flac", "Line\nbreak", 0},
                                {archive, "CD3/gone.flac", "", 0}},
                               &error))
        << error;
    std::ifstream saved(playlist, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(
        text.starts_with("#EXTM3U\n#EXTINF:0,voice\n#KESTRUNE-ENTRY:CD2/voice.ogg\n" + archive + "\n"))
        << text;
    EXPECT_NE(text.find("#EXTINF:-1,Line break\n"), std::string::npos) << text;

    const TRunResult run = Play({"--null", playlist});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_TRUE(std::regex_search(run.out, std::regex("01/03  CD2/voice\\.ogg  decoded .*\n"
                                                      "02/03  .*other\\.wav  decoded .*\n"
                                                      "03/03  CD1/track\\.flac  decoded")))
        << run.out;
    EXPECT_NE(run.err.find("CD3/gone.flac"), std::string::npos) << run.err;
}
