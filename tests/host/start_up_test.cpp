// What a run loads: a listing loads no audio library and, for an archive the zip translator serves,
// neither libarchive nor libzip; playing loads what it needs when it starts. Told by the dynamic loader
// itself (LD_DEBUG=files names every object it opens).

#include <tests/host/host_test_support.h>
#include <tools/album_writer.h>

#include <gtest/gtest.h>

namespace {

// Whether the run opened a library whose file name begins with `library`, as LD_DEBUG=files tells
// on standard error ("file=libz.so.1", "file=/path/to/libkestrune_media.so").
bool opened(const TRunResult& run, const std::string& library) {
    for (size_t at = run.err.find("file="); at != std::string::npos; at = run.err.find("file=", at + 1)) {
        const size_t end = run.err.find_first_of(" \n", at);
        const std::string path = run.err.substr(at + 5, end == std::string::npos ? end : end - at - 5);
        const size_t slash = path.rfind('/');
        if (path.compare(slash == std::string::npos ? 0 : slash + 1, library.size(), library) == 0)
            return true;
    }
    return false;
}

TEST(StartUp, EachRunLoadsOnlyWhatItUses) {
    ScopedTempFolder dir;
    std::string error;
    ASSERT_TRUE(write_tone(dir / "tone.wav", TToneSpec(), error)) << error;
    const TRunResult zipped =
        run_program({"/usr/bin/python3", "-c",
                     "import sys, zipfile\n"
                     "with zipfile.ZipFile(sys.argv[1], 'w') as z: z.write(sys.argv[2], 'tone.wav')\n",
                     dir / "album.zip", dir / "tone.wav"});
    ASSERT_EQ(zipped.status, 0) << zipped.err;
    const TRunResult tarred =
        run_program({"/bin/tar", "czf", dir / "album.tar.gz", "-C", dir.path(), "tone.wav"});
    ASSERT_EQ(tarred.status, 0) << tarred.err;
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> loaded;
        std::vector<std::string> notLoaded;
    };
    const Case cases[] = {
        {{"--list", dir / "album.zip"},
         {"ZipTranslator"},
         {"libsndfile", "libasound", "libtag", "libarchive", "libkestrune_media", "libkestrune_sndfile",
          "libzip", "libkestrune_libzip", "libcrypto", "libz."}},
        {{"--list", dir / "album.tar.gz"}, {"libarchive"}, {"libsndfile", "libasound", "libtag", "libzip"}},
        {{"--null", dir / "album.zip"},
         {"libsndfile", "libtag", "libkestrune_libzip", "libzip"},
         {"libasound", "libarchive"}},
        {{"--out", dir / "out", dir / "album.zip"}, {"libsndfile", "libkestrune_media"}, {"libarchive"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{KESTRUNE_PLAY_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(c.args));
        const TRunResult run = run_program(argv, {"TMPDIR=" + dir.path(), "LD_DEBUG=files"});
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("tone.wav"), std::string::npos) << run.out;
        for (const std::string& library : c.loaded)
            EXPECT_TRUE(opened(run, library)) << library;
        for (const std::string& library : c.notLoaded)
            EXPECT_FALSE(opened(run, library)) << library;
    }
}

} // namespace
