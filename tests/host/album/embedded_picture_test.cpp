/*
 * Builds a real FLAC file with sox and flac, adds pictures to it one at a time with metaflac, and
 * reads one back after each step. The steps share a single file, so their order matters: no
 * picture, then a back cover alone, then a front cover as well.
 */
#include <host/album/embedded_picture.h>

#include <tests/support/ScopedTempFolder.h>
#include <tests/support/run_program.h>

#include <gtest/gtest.h>

namespace {

class EmbeddedPictureTest : public TempFolderTest {};

// Pictures as taggers embed them: metaflac --import-picture-from, a back cover before the front one.
TEST_F(EmbeddedPictureTest, TakesTheFrontCoverAFlacCarries) {
    const std::string wav = Path("tone.wav");
    ASSERT_EQ(
        run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", wav, "synth", "0.2", "sine", "300"})
            .first,
        0);
    const std::string flac = Path("tone.flac");
    ASSERT_EQ(run({"/usr/bin/flac", "-s", "-f", "-o", flac, wav}).first, 0);
    std::string bytes, suffix;
    EXPECT_FALSE(read_embedded_picture(flac, bytes, suffix)) << "none yet";

    const std::string png = Path("front.png");
    ASSERT_EQ(
        run({"/usr/bin/python3", "-c",
             "import sys; from PIL import Image; Image.new('RGB', (4, 4), (200, 10, 10)).save(sys.argv[1])",
             png})
            .first,
        0);
    const std::string jpg = Path("back.jpg");
    ASSERT_EQ(
        run({"/usr/bin/python3", "-c",
             "import sys; from PIL import Image; Image.new('RGB', (4, 4), (10, 10, 200)).save(sys.argv[1])",
             jpg})
            .first,
        0);
    // The number before the bars is FLAC's picture type, 4 for a back cover and 3 for a front
    // cover. The fields left empty are worked out by metaflac.
    ASSERT_EQ(run({"/usr/bin/metaflac", "--import-picture-from=4||||" + jpg, flac}).first, 0);
    ASSERT_TRUE(read_embedded_picture(flac, bytes, suffix));
    EXPECT_EQ(suffix, "jpg") << "the only one is taken";
    // The front cover is added second, so a reader that simply took the first picture would still
    // answer jpg.
    ASSERT_EQ(run({"/usr/bin/metaflac", "--import-picture-from=3||||" + png, flac}).first, 0);
    ASSERT_TRUE(read_embedded_picture(flac, bytes, suffix));
    EXPECT_EQ(suffix, "png");
    EXPECT_EQ(bytes, folder.read("front.png")) << "the front cover, byte for byte";

    // A file that is not FLAC and a path that does not exist both give false, just like a FLAC
    // without pictures.
    EXPECT_FALSE(read_embedded_picture(wav, bytes, suffix));
    EXPECT_FALSE(read_embedded_picture(Path("absent.flac"), bytes, suffix));
}

} // namespace
