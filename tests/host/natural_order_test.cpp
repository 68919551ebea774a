// The playlist's order: natural order of names and of paths inside an archive.

#include <host/natural_order.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(NaturalOrder, NamesCompareNumbersByValueAndFoldCase) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"Track 2", "Track 10", -1},
        {"track 10", "Track 9", 1},
        {"Disc 1", "disc 2", -1},
        {"01 Intro", "1 Intro", -1}, // equal by value; the bytes decide, so the order stays total
        {"2", "0002", 1},
        {"a", "A", 1},
        {"a1b", "a1", 1},
        {"x99999999999999999999999", "x100000000000000000000000", -1}, // longer than any integer
        {"", "a", -1},
        {"same", "same", 0},
        {"é", "z", 1}, // bytes past ASCII sort after it, as they are
    };
    for (const Case& c : cases) {
        const int got = natural_compare(c.a, c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.order) << c.a << " vs " << c.b;
        const int back = natural_compare(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.order) << c.b << " vs " << c.a;
    }
}

TEST(NaturalOrder, PathsSortFolderByFolderWithAFoldersFilesFirst) {
    std::vector<std::string> paths = {
        "Disc 10/01 - a.flac", "Disc 2/10 - Outro.flac", "Disc 2/2 - Two.flac", "Disc 2/Bonus/1.flac",
        "cover.jpg",           "Disc 1/1 - One.flac",    "disc 1/extra/x.flac", "Disc 2/1 - One.flac",
    };
    std::sort(paths.begin(), paths.end(), natural_path_less);
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "cover.jpg",
                         "Disc 1/1 - One.flac",
                         "disc 1/extra/x.flac",
                         "Disc 2/1 - One.flac",
                         "Disc 2/2 - Two.flac",
                         "Disc 2/10 - Outro.flac",
                         "Disc 2/Bonus/1.flac",
                         "Disc 10/01 - a.flac",
                     }));
}

} // namespace
