// The line forms the reader understands, read through a stream that hands out whole blocks and through
// one that trickles a few bytes per read.

#include <tests/ini/ini_test_support.h>

#include <support/DataIO.h>

using namespace std::string_literals;
using ini_test::dump;

namespace {

struct LineCase {
    const char* label;
    std::string text;
    int L;
    std::string expected;
};

const std::string G = "S _TIniF_GlobalSec\n";

const LineCase kLineCases[] = {
    {"EmptyStream", "", 64, G},
    {"BlankLinesIgnored", "\n  \n\t\r\n\n", 64, G},
    {"HeadTrimmed", "  [ Main ]  \n", 64, G + "S Main\n"},
    {"HeadTextAfterBracketIgnored", "[Main]extra\n", 64, G + "S Main\n"},
    {"HeadWithoutBracketIsEmpty", "[Main\n", 64, G + "S \n"},
    {"EmptyHead", "[]\n", 64, G + "S \n"},
    {"HeadEndsAtFirstBracket", "[a]b]\n", 64, G + "S a\n"},
    {"ValueKeepsLaterEquals", "a = b = c\n", 64, G + "P a|b = c\n"},
    {"EmptyValue", "key=\n", 64, G + "P key|\n"},
    {"EmptyKey", "=x\n", 64, G + "P |x\n"},
    {"NoEqualsIsValueOnly", "  novalue  \n", 64, G + "P |novalue\n"},
    {"NoInlineComments", "key = value ; note\n", 64, G + "P key|value ; note\n"},
    {"CommentTrimmed", " ;  a note \t\n", 64, G + "C a note\n"},
    {"EmptyComment", ";\n", 64, G + "C \n"},
    {"CommentsKeptApartFromPairs", "a=1\n;x\nb=2\n", 64, G + "C x\nP a|1\nP b|2\n"},
    {"GlobalThenSection", "v=2\n[W]\nw=6\n", 64, G + "P v|2\nS W\nP w|6\n"},
    {"DuplicateHeadsAndKeys", "[A]\nk=1\nk=2\n[a]\n", 64, G + "S A\nP k|1\nP k|2\nS a\n"},
    {"CrLfLikeLf", "[S]\r\na=1\r\n;c\r\n", 64, G + "S S\nC c\nP a|1\n"},
    {"LastLineWithoutFeed", "a=1\nb=2", 64, G + "P a|1\nP b|2\n"},
    {"LoneCarriageReturnStaysInValue", "a=b\rc\n", 64, G + "P a|b\\rc\n"},
    {"OnlyTheLastCarriageReturnDropped", "a=b\r\r\n", 64, G + "P a|b\n"},
    {"NulEndsTheLine", "a=b\0c=d\ne=f\n"s, 64, G + "P a|b\nP e|f\n"},
    {"NulAtLineStartEmptiesIt", "\0a=b\nc=d"s, 64, G + "P c|d\n"},
    {"NoFeedAtAll", "just text", 64, G + "P |just text\n"},
    // With L = 10 a run of 25 bytes is read as pieces of 10, 10 and 5.
    {"LongLineCutIntoPieces", "abcdefghijklmnopqrstuvwxy\n", 10,
     G + "P |abcdefghij\nP |klmnopqrst\nP |uvwxy\n"},
    {"PieceStartingWithBracketIsAHead", "k=12345678[x]\n", 10, G + "P k|12345678\nS x\n"},
    {"LineOfExactlyL", "abcdefghij\nk=v\n", 10, G + "P |abcdefghij\nP k|v\n"},
    // L-1 bytes then CR LF: the CR lands in the first piece, where trimming removes it.
    {"CarriageReturnAtCut", "abcdefghi\r\nk=v\n", 10, G + "P |abcdefghi\nP k|v\n"},
    {"ZeroLineLengthReadsNothing", "a=b\n", 0, G},
};

class ParserLines : public testing::TestWithParam<LineCase> {};

TEST_P(ParserLines, WholeBlocks) {
    const LineCase& c = GetParam();
    BMemoryIO io(c.text.data(), c.text.size());
    TIniFile ini(&io, c.L);
    EXPECT_EQ(dump(ini), c.expected);
    ASSERT_NE(ini.CurrentSection(), nullptr);
    EXPECT_STREQ(ini.CurrentSection()->Name(), "_TIniF_GlobalSec");
}

TEST_P(ParserLines, TrickledBytes) {
    const LineCase& c = GetParam();
    for (size_t step : {1, 2, 3, 7}) {
        ini_test::TrickleIO io(c.text, step);
        TIniFile ini(&io, c.L);
        EXPECT_EQ(dump(ini), c.expected) << "step " << step;
    }
}

// Listings (and the test names ctest takes from them) show a case by its label, not as a byte dump.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.label;
}

INSTANTIATE_TEST_SUITE_P(Forms, ParserLines, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& info) {
                             return std::string(info.param.label);
                         });

// Lines that straddle the reader's block boundaries, and lines far longer than a block.
TEST(Parser, LinesAcrossBlockBoundaries) {
    std::string text;
    std::string expected = G;
    for (int i = 0; text.size() < 300000; i++) {
        std::string key = "key" + std::to_string(i);
        std::string value(size_t(i % 97), char('a' + i % 26));
        text += key + " = " + value + "\r\n";
        expected += "P " + key + "|" + value + "\n";
    }
    std::string huge(200000, 'z');
    text += "long=" + huge + "\nlast=1";
    expected += "P long|" + huge + "\nP last|1\n";
    BMemoryIO io(text.data(), text.size());
    TIniFile ini(&io, 1 << 20);
    EXPECT_EQ(dump(ini), expected);
}

// A read error ends the text where it happens; what was read before stays, a cut last line included.
TEST(Parser, ReadErrorEndsTheText) {
    for (size_t step : {size_t(1), size_t(64)}) {
        ini_test::TrickleIO io("a=1\n[S]\nkey=value\nlost=1\n", step, 15);
        TIniFile ini(&io, 64);
        EXPECT_EQ(dump(ini), G + "P a|1\nS S\nP key|val\n") << "step " << step;
    }
}

// Reading starts at the front of the stream, wherever the caller left it.
TEST(Parser, ReadsFromTheStart) {
    std::string text = "a=1\n";
    BMemoryIO io(text.data(), text.size());
    io.Seek(2, SEEK_SET);
    TIniFile ini(&io, 64);
    EXPECT_EQ(dump(ini), G + "P a|1\n");
}

} // namespace
