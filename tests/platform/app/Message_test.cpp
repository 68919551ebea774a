/*
 * Checks BMessage as a typed container, as a flat byte format and as a reader of damaged input.
 * Unflatten is fed from two sources: flatten turns real messages such as sample() into bytes,
 * while flat writes a message by hand and lets its parameters bend single header values. The
 * payloads for flat come from sized, where each value has its own length, and from fixed, where
 * the values share one. The accessor tests go through Add, Find, Replace and Remove and compare
 * values, status codes or whole messages with HasSameData. Refused input has to give a status and
 * leave the message empty.
 */
#include <app/Message.h>
#include <app/Messenger.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes the documented flattened layout by hand, so that tests can state exact bytes and build
// hostile variants that BMessage itself would never produce.
class FlatWriter {
public:
    // Each call returns the writer, so a chain of calls reads in the order of the layout.
    FlatWriter& U16(uint16 v) { return Little(v, 2); }
    FlatWriter& U32(uint32 v) { return Little(v, 4); }
    FlatWriter& Bytes(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    FlatWriter& Bytes(const std::vector<char>& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    std::vector<char> bytes;

private:
    // A whole word per insert: growing the vector a byte at a time before a range insert is what
    // GCC 12's -Wstringop-overflow misjudges at -O3.
    FlatWriter& Little(uint32 v, size_t width) {
        // Shifting puts the low byte first on any host: 0x01020304 becomes 04 03 02 01. A width of
        // 2 then keeps the first two bytes, which hold the whole of a uint16.
        const char word[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        bytes.insert(bytes.end(), word, word + width);
        return *this;
    }
};

// One field as it is laid out in the bytes. count is written as given and not derived from
// payload, so a case can announce more values than it carries. flags is 1 for a payload made by
// fixed and 0 for one made by sized; another value must be refused.
struct Field {
    uint32 type;
    uint16 flags;
    uint32 count;
    std::string name;
    std::vector<char> payload; // value size word(s) and values, as laid out
};

// Builds a whole flat message, the header and then the fields back to back. The adjust values are
// added to the true total and field count: 0 keeps them right, +1 announces one too many. A
// specifier of -1 means that there is no current one.
std::vector<char> flat(uint32 what, const std::vector<Field>& fields, int32 specifier = -1,
                       int32 sizeAdjust = 0, uint16 version = 1, uint32 magic = 0x4B4D5347,
                       int32 countAdjust = 0) {
    FlatWriter body;
    for (const Field& f : fields) {
        // A field starts with 16 bytes: type, flags, two zero bytes, value count and name length.
        // The name follows without a terminator.
        body.U32(f.type)
            .U16(f.flags)
            .U16(0)
            .U32(f.count)
            .U32(uint32(f.name.size()))
            .Bytes(f.name)
            .Bytes(f.payload);
    }
    FlatWriter out;
    // The total includes the header, whose parts add up to 4 + 2 + 2 + 4 + 4 + 4 + 4 = 24 bytes.
    out.U32(magic).U16(version).U16(0).U32(uint32(24 + body.bytes.size() + sizeAdjust)).U32(what);
    // The count is adjusted as a signed number and then converted, so no fields and an adjustment
    // of -2 give 0xFFFFFFFE, the huge count that one case needs.
    out.U32(uint32(specifier)).U32(uint32(int32(fields.size()) + countAdjust)).Bytes(body.bytes);
    return out.bytes;
}

// Puts a length word before each value, so "ab" becomes 02 00 00 00 61 62. No NUL is added: a
// proper string value has to come from str.
std::vector<char> sized(std::initializer_list<std::string> values) {
    FlatWriter w;
    for (const std::string& v : values)
        w.U32(uint32(v.size())).Bytes(v);
    return w.bytes;
}

// Writes the size once and then all values. The two are not compared, so a case can pass fixed(4,
// "abcdXX") and get two bytes too many.
std::vector<char> fixed(uint32 size, const std::string& values) {
    FlatWriter w;
    w.U32(size).Bytes(values);
    return w.bytes;
}

// Keeps the terminating NUL, which counts as part of a flattened string: str("hi") has 3 bytes.
std::string str(const char* s) {
    return std::string(s, strlen(s) + 1);
}

std::vector<char> flatten(const BMessage& message) {
    std::vector<char> out(static_cast<size_t>(message.FlattenedSize()));
    // The buffer has exactly FlattenedSize() bytes, so Flatten must manage with the size it
    // announced. EXPECT is used because ASSERT works only in functions returning void.
    EXPECT_EQ(message.Flatten(out.data(), ssize_t(out.size())), B_OK);
    return out;
}

// Puts the awkward shapes into one message: a name with two values, one of them empty, a nested
// message, binary data and a specifier. Each call builds an equal message, so a test can compare
// with a fresh one after changing its own.
BMessage sample() {
    BMessage m('samp');
    m.AddString("FileName", "/tmp/ZEPAR/a.zip/0/a.mp3");
    m.AddString("FileName", "");
    m.AddInt32("count", -7);
    m.AddBool("flag", true);
    m.AddDouble("ratio", 0.25);
    BMessage inner('innr');
    // 2 to the power of 40 does not fit in 32 bits, so a shortened int64 would show.
    inner.AddInt64("big", int64(1) << 40);
    m.AddMessage("inner", &inner);
    // The length has to be given, because the data begins with a zero byte and would measure 0 as
    // a C string.
    m.AddData("blob", B_RAW_TYPE, "\0\1\2", 3, false);
    m.AddSpecifier("Label");
    return m;
}

// A stream that hands out at most three bytes per call, to shake out short-read handling.
class TrickleIO : public BDataIO {
public:
    explicit TrickleIO(std::vector<char> data) : fData(std::move(data)) {}
    ssize_t Read(void* buffer, size_t size) override {
        // A 24-byte header takes eight calls at three bytes each. At the end n is 0, which tells
        // the reader that the stream is over. fPos never passes the size, so the subtraction
        // cannot wrap.
        size_t n = std::min({size, size_t(3), fData.size() - fPos});
        memcpy(buffer, fData.data() + fPos, n);
        fPos += n;
        return ssize_t(n);
    }
    // Writing appends and leaves fPos alone, so what was written can be read back from the start
    // through the same object.
    ssize_t Write(const void* buffer, size_t size) override {
        fData.insert(fData.end(), static_cast<const char*>(buffer), static_cast<const char*>(buffer) + size);
        return ssize_t(size);
    }
    std::vector<char> fData;
    size_t fPos = 0;
};

} // namespace

TEST(Message, EveryTypeRoundTripsThroughAddFindAndFlatten) {
    BMessage m('ALL_');
    // Only the address is stored and compared; the value is never read.
    int anchor;
    entry_ref ref(3, 77, "song.mp3");
    ref.directory_path = "/music/album";
    BMessage nested('nest');
    nested.AddString("s", "inside");
    ASSERT_EQ(m.AddBool("bool", true), B_OK);
    ASSERT_EQ(m.AddInt8("int8", -8), B_OK);
    // The values sit where a wrong width or sign would show: 200 read as int8 is -56, and 60000
    // read as int16 is -5536.
    ASSERT_EQ(m.AddUInt8("uint8", 200), B_OK);
    ASSERT_EQ(m.AddInt16("int16", -1600), B_OK);
    ASSERT_EQ(m.AddUInt16("uint16", 60000), B_OK);
    ASSERT_EQ(m.AddInt32("int32", -320000), B_OK);
    ASSERT_EQ(m.AddUInt32("uint32", 0xF0000001u), B_OK);
    ASSERT_EQ(m.AddInt64("int64", -(int64(1) << 62)), B_OK);
    ASSERT_EQ(m.AddUInt64("uint64", ~uint64(0)), B_OK);
    ASSERT_EQ(m.AddFloat("float", 1.5f), B_OK);
    ASSERT_EQ(m.AddDouble("double", -2.125), B_OK);
    ASSERT_EQ(m.AddString("string", "text"), B_OK);
    ASSERT_EQ(m.AddPointer("pointer", &anchor), B_OK);
    ASSERT_EQ(m.AddRef("ref", &ref), B_OK);
    ASSERT_EQ(m.AddRect("rect", BRect(1, 2, 30, 40)), B_OK);
    ASSERT_EQ(m.AddPoint("point", BPoint(-5, 6.5f)), B_OK);
    ASSERT_EQ(m.AddMessage("message", &nested), B_OK);
    ASSERT_EQ(m.AddData("raw", 'ABCD', "xyz", 3, false), B_OK);

    // One copy comes from assignment and one from the flat form, so both ways of duplicating a
    // message have to pass the same checks.
    BMessage copies[2];
    copies[0] = m;
    // The flattened bytes are a temporary that dies with this statement, so the message may not
    // keep pointing into them.
    ASSERT_EQ(copies[1].Unflatten(flatten(m).data(), m.FlattenedSize()), B_OK);
    for (const BMessage& r : copies) {
        SCOPED_TRACE(&r == &copies[0] ? "copy" : "unflattened");
        EXPECT_EQ(r.what, uint32('ALL_'));
        bool b;
        int8 i8;
        uint8 u8;
        int16 i16;
        uint16 u16;
        int32 i32;
        uint32 u32;
        int64 i64;
        uint64 u64;
        float f;
        double d;
        // FindString and FindData hand out pointers into the message, not copies. They hold as
        // long as that message exists and is not changed.
        const char* s;
        void* p;
        entry_ref rf;
        BRect rc;
        BPoint pt;
        BMessage nm;
        const void* raw;
        ssize_t rawSize;
        ASSERT_EQ(r.FindBool("bool", &b), B_OK);
        EXPECT_TRUE(b);
        ASSERT_EQ(r.FindInt8("int8", &i8), B_OK);
        EXPECT_EQ(i8, -8);
        ASSERT_EQ(r.FindUInt8("uint8", &u8), B_OK);
        EXPECT_EQ(u8, 200);
        ASSERT_EQ(r.FindInt16("int16", &i16), B_OK);
        EXPECT_EQ(i16, -1600);
        ASSERT_EQ(r.FindUInt16("uint16", &u16), B_OK);
        EXPECT_EQ(u16, 60000);
        ASSERT_EQ(r.FindInt32("int32", &i32), B_OK);
        EXPECT_EQ(i32, -320000);
        ASSERT_EQ(r.FindUInt32("uint32", &u32), B_OK);
        EXPECT_EQ(u32, 0xF0000001u);
        ASSERT_EQ(r.FindInt64("int64", &i64), B_OK);
        EXPECT_EQ(i64, -(int64(1) << 62));
        ASSERT_EQ(r.FindUInt64("uint64", &u64), B_OK);
        EXPECT_EQ(u64, ~uint64(0));
        ASSERT_EQ(r.FindFloat("float", &f), B_OK);
        EXPECT_EQ(f, 1.5f);
        ASSERT_EQ(r.FindDouble("double", &d), B_OK);
        EXPECT_EQ(d, -2.125);
        ASSERT_EQ(r.FindString("string", &s), B_OK);
        EXPECT_STREQ(s, "text");
        ASSERT_EQ(r.FindPointer("pointer", &p), B_OK);
        EXPECT_EQ(p, &anchor);
        ASSERT_EQ(r.FindRef("ref", &rf), B_OK);
        EXPECT_EQ(rf, ref);
        // Checked by itself, so that the test does not depend on what the comparison of two refs
        // covers.
        EXPECT_EQ(rf.directory_path, "/music/album");
        EXPECT_EQ(rf.path(), "/music/album/song.mp3");
        ASSERT_EQ(r.FindRect("rect", &rc), B_OK);
        EXPECT_EQ(rc, BRect(1, 2, 30, 40));
        ASSERT_EQ(r.FindPoint("point", &pt), B_OK);
        EXPECT_EQ(pt, BPoint(-5, 6.5f));
        ASSERT_EQ(r.FindMessage("message", &nm), B_OK);
        EXPECT_EQ(nm.what, uint32('nest'));
        ASSERT_EQ(nm.FindString("s", &s), B_OK);
        EXPECT_STREQ(s, "inside");
        ASSERT_EQ(r.FindData("raw", 'ABCD', &raw, &rawSize), B_OK);
        EXPECT_EQ(std::string(static_cast<const char*>(raw), size_t(rawSize)), "xyz");
        EXPECT_TRUE(r.HasSameData(m));
    }
}

TEST(Message, FindReportsNameTypeAndIndexAndLeavesOutputAlone) {
    BMessage m;
    m.AddInt32("n", 1);
    int32 value = 99;
    EXPECT_EQ(m.FindInt32("missing", &value), B_NAME_NOT_FOUND);
    // One value is stored, so 0 is the only valid index; both neighbours are refused in the same
    // way.
    EXPECT_EQ(m.FindInt32("n", 1, &value), B_BAD_INDEX);
    EXPECT_EQ(m.FindInt32("n", -1, &value), B_BAD_INDEX);
    int64 wide = 5;
    // The type has to match exactly: a stored int32 is not widened to int64.
    EXPECT_EQ(m.FindInt64("n", &wide), B_BAD_TYPE);
    EXPECT_EQ(value, 99);
    EXPECT_EQ(wide, 5);
    // A name holds values of one type, set by its first value. The HasString check below shows
    // that the refused string left no trace.
    EXPECT_EQ(m.AddString("n", "other type"), B_BAD_TYPE);
    EXPECT_TRUE(m.HasInt32("n"));
    EXPECT_FALSE(m.HasInt32("n", 1));
    EXPECT_FALSE(m.HasString("n"));
}

// Add, Replace and Find of one fixed-size type must agree on the stored bytes, and a Find without an
// output must be an error, not a write through NULL.
template <typename T, typename Add, typename Replace, typename Find>
void check_fixed_accessors(T first, T replacement, Add add, Replace replace, Find find) {
    BMessage m;
    ASSERT_EQ(add(m, first), B_OK);
    // Added twice so that index 1 exists. The check at index 0 then shows that Replace left the
    // neighbour alone.
    ASSERT_EQ(add(m, first), B_OK);
    ASSERT_EQ(replace(m, 1, replacement), B_OK);
    T value{};
    ASSERT_EQ(find(m, 0, &value), B_OK);
    EXPECT_TRUE(value == first);
    ASSERT_EQ(find(m, 1, &value), B_OK);
    EXPECT_TRUE(value == replacement);

    // A plain Add of the same value supplies the reference bytes. Comparing raw data catches a
    // Replace that stores another size or form which Find would still read back.
    BMessage added;
    ASSERT_EQ(add(added, replacement), B_OK);
    const void* replacedBytes;
    const void* addedBytes;
    ssize_t replacedSize, addedSize;
    ASSERT_EQ(m.FindData("f", B_ANY_TYPE, 1, &replacedBytes, &replacedSize), B_OK);
    ASSERT_EQ(added.FindData("f", B_ANY_TYPE, 0, &addedBytes, &addedSize), B_OK);
    ASSERT_EQ(replacedSize, addedSize);
    EXPECT_EQ(memcmp(replacedBytes, addedBytes, size_t(addedSize)), 0);

    // The field is looked up before the output is checked: with nullptr, an existing name gives
    // B_BAD_VALUE and a missing one B_NAME_NOT_FOUND.
    EXPECT_EQ(find(m, 0, nullptr), B_BAD_VALUE);
    EXPECT_EQ(find(BMessage(), 0, nullptr), B_NAME_NOT_FOUND);
}

TEST(Message, FixedSizeAccessorsAgreeAndRefuseAMissingOutput) {
    static int anchors[2];
// A macro because the accessor names are pasted together: FIXED_ROW(Int8, ...) calls AddInt8,
// ReplaceInt8 and FindInt8. SCOPED_TRACE names the row when a check in the shared template fails.
#define FIXED_ROW(Name, Type, first, replacement)                                                            \
    {                                                                                                        \
        SCOPED_TRACE(#Name);                                                                                 \
        check_fixed_accessors<Type>(                                                                         \
            first, replacement, [](BMessage& m, Type v) { return m.Add##Name("f", v); },                     \
            [](BMessage& m, int32 i, Type v) { return m.Replace##Name("f", i, v); },                         \
            [](const BMessage& m, int32 i, Type* v) { return m.Find##Name("f", i, v); });                    \
    }
    FIXED_ROW(Bool, bool, true, false)
    FIXED_ROW(Int8, int8, -8, 127)
    FIXED_ROW(UInt8, uint8, 200, 1)
    FIXED_ROW(Int16, int16, -1600, 0x7F01)
    FIXED_ROW(UInt16, uint16, 60000, 0x0102)
    FIXED_ROW(Int32, int32, -320000, 0x01020304)
    FIXED_ROW(UInt32, uint32, 0xF0000001u, 7)
    FIXED_ROW(Int64, int64, -(int64(1) << 62), 0x0102030405060708)
    FIXED_ROW(UInt64, uint64, ~uint64(0), 9)
    FIXED_ROW(Float, float, 1.5f, -0.25f)
    FIXED_ROW(Double, double, -2.125, 1e300)
    FIXED_ROW(Pointer, void*, &anchors[0], &anchors[1])
    FIXED_ROW(Rect, BRect, BRect(1, 2, 30, 40), BRect(-1, -2, 3, 4))
    FIXED_ROW(Point, BPoint, BPoint(-5, 6.5f), BPoint(7, 8))
#undef FIXED_ROW
    BMessenger messenger;
    BMessage m;
    m.AddMessenger("f", messenger);
    // B_BAD_VALUE instead of B_NAME_NOT_FOUND also shows that the messenger was stored, although
    // it has no target.
    EXPECT_EQ(m.FindMessenger("f", nullptr), B_BAD_VALUE);
}

TEST(Message, GetInfoAndCountNamesFollowInsertionOrder) {
    BMessage m;
    m.AddString("a", "1");
    m.AddInt32("b", 1);
    m.AddString("c", "2");
    m.AddString("c", "3");
    // Names are counted, not values: c holds two strings but counts once.
    EXPECT_EQ(m.CountNames(B_ANY_TYPE), 3);
    EXPECT_EQ(m.CountNames(B_STRING_TYPE), 2);
    EXPECT_EQ(m.CountNames(B_DOUBLE_TYPE), 0);

    type_code type;
    int32 count;
    ASSERT_EQ(m.GetInfo("c", &type, &count), B_OK);
    EXPECT_EQ(type, type_code(B_STRING_TYPE));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(m.GetInfo("zzz", &type, &count), B_NAME_NOT_FOUND);
    bool fixedSize;
    ASSERT_EQ(m.GetInfo("b", &type, &fixedSize), B_OK);
    EXPECT_TRUE(fixedSize);

    char* name;
    // The index runs over the names of the requested type. The string names are a and c, so 1 is
    // c; among all names 1 is b.
    ASSERT_EQ(m.GetInfo(B_STRING_TYPE, 1, &name, &type, &count), B_OK);
    EXPECT_STREQ(name, "c");
    EXPECT_EQ(count, 2);
    ASSERT_EQ(m.GetInfo(B_ANY_TYPE, 1, &name, &type), B_OK);
    EXPECT_STREQ(name, "b");
    // Two string names exist, so 2 is a bad index. With no double at all, even index 0 is reported
    // as a bad type.
    EXPECT_EQ(m.GetInfo(B_STRING_TYPE, 2, &name, &type), B_BAD_INDEX);
    EXPECT_EQ(m.GetInfo(B_DOUBLE_TYPE, 0, &name, &type), B_BAD_TYPE);
}

TEST(Message, ReplaceAndRemoveKeepTheOtherValues) {
    BMessage m;
    m.AddString("s", "zero");
    m.AddString("s", "one");
    m.AddString("s", "two");
    m.AddInt32("i", 1);
    // The longer text needs more room than "one" had, so its neighbours must survive a change of
    // size. Removing index 0 then moves the others down from 1 and 2 to 0 and 1.
    ASSERT_EQ(m.ReplaceString("s", 1, "a much longer replacement"), B_OK);
    ASSERT_EQ(m.RemoveData("s", 0), B_OK);
    const char* s;
    ASSERT_EQ(m.FindString("s", 0, &s), B_OK);
    EXPECT_STREQ(s, "a much longer replacement");
    ASSERT_EQ(m.FindString("s", 1, &s), B_OK);
    EXPECT_STREQ(s, "two");
    // Replace does not append: name and type match, but the field has a single value at index 0.
    EXPECT_EQ(m.ReplaceInt32("i", 1, 5), B_BAD_INDEX);
    EXPECT_EQ(m.ReplaceString("i", "x"), B_BAD_TYPE);
    EXPECT_EQ(m.ReplaceInt32("i", 42), B_OK);
    int32 i;
    ASSERT_EQ(m.FindInt32("i", &i), B_OK);
    EXPECT_EQ(i, 42);

    // Removing the last value removes the field; the rest stays findable.
    ASSERT_EQ(m.RemoveData("i"), B_OK);
    EXPECT_EQ(m.CountNames(B_ANY_TYPE), 1);
    EXPECT_EQ(m.RemoveName("i"), B_NAME_NOT_FOUND);
    ASSERT_EQ(m.RemoveName("s"), B_OK);
    EXPECT_TRUE(m.IsEmpty());
    m.AddInt32("again", 3);
    EXPECT_EQ(m.MakeEmpty(), B_OK);
    EXPECT_TRUE(m.IsEmpty());
}

TEST(Message, AddDataChecksSizesAndTypes) {
    BMessage m;
    int32 pair[2] = {1, 2};
    // The size covers the whole array: 8 bytes with a count of 2 become two values of 4 bytes
    // each.
    EXPECT_EQ(m.AddData("ints", B_INT32_TYPE, pair, sizeof(pair), true, 2), B_OK);
    int32 second;
    ASSERT_EQ(m.FindInt32("ints", 1, &second), B_OK);
    EXPECT_EQ(second, 2);
    // Known types bring their own rules: an int32 has 4 bytes, a string ends in NUL, and a message
    // value must itself be a flat message.
    EXPECT_EQ(m.AddData("short", B_INT32_TYPE, pair, 3), B_BAD_VALUE);
    EXPECT_EQ(m.AddData("unterminated", B_STRING_TYPE, "abc", 3), B_BAD_VALUE);
    EXPECT_EQ(m.AddData("notamessage", B_MESSAGE_TYPE, "garbage", 7), B_BAD_VALUE);
    // For a type code without such rules the first value sets size and type, here 2 bytes of
    // 'FIXD', and later values have to match both.
    EXPECT_EQ(m.AddData("fixed", 'FIXD', "ab", 2, true), B_OK);
    EXPECT_EQ(m.AddData("fixed", 'FIXD', "abc", 3, true), B_BAD_VALUE);
    EXPECT_EQ(m.AddData("fixed", 'OTHR', "ab", 2, true), B_BAD_TYPE);
    // A string added as raw data of its own type reads back as a string.
    EXPECT_EQ(m.AddData("text", B_STRING_TYPE, "hi", 3), B_OK);
    EXPECT_TRUE(m.HasString("text"));
}

TEST(Message, CopiesAreDeep) {
    BMessage original = sample();
    BMessage copy(original);
    BMessage assigned('xxxx');
    // Content from before the assignment must disappear: assigning replaces the fields and does
    // not merge them.
    assigned.AddInt32("stale", 1);
    assigned = original;
    // Changed after copying, so a copy that shared storage with the original would show it.
    original.ReplaceString("FileName", "changed");
    original.AddInt32("later", 1);
    for (BMessage* m : {&copy, &assigned}) {
        const char* s;
        ASSERT_EQ(m->FindString("FileName", &s), B_OK);
        EXPECT_STREQ(s, "/tmp/ZEPAR/a.zip/0/a.mp3");
        EXPECT_FALSE(m->HasInt32("later"));
        EXPECT_FALSE(m->HasInt32("stale"));
        EXPECT_TRUE(m->HasSpecifiers());
        EXPECT_TRUE(m->HasSameData(sample()));
    }
    // Through a reference, as self-assignment happens in real code (a swap, an aliasing pointer).
    const BMessage& same = assigned;
    assigned = same;
    EXPECT_TRUE(assigned.HasSameData(sample()));
}

TEST(Message, SpecifiersStackAndPop) {
    BMessage m(B_SET_PROPERTY);
    EXPECT_FALSE(m.HasSpecifiers());
    int32 index;
    // An empty stack gives a script syntax error here, while popping from it gives B_BAD_VALUE.
    EXPECT_EQ(m.GetCurrentSpecifier(&index), B_BAD_SCRIPT_SYNTAX);
    m.AddSpecifier("Label");
    m.AddSpecifier("Menu", "File");
    m.AddSpecifier("View", int32(2));
    m.AddSpecifier("Window", "Deskbar");

    // A null name or a viewIndex of -1 means that a specifier of this form carries no such value.
    struct Expected {
        int32 index;
        int32 form;
        const char* property;
        const char* name;
        int32 viewIndex;
    };
    // Runs from the last specifier added to the first, index 3 down to 0, which is the order in
    // which the loop pops them.
    const Expected expected[] = {
        {3, B_NAME_SPECIFIER, "Window", "Deskbar", -1},
        {2, B_INDEX_SPECIFIER, "View", nullptr, 2},
        {1, B_NAME_SPECIFIER, "Menu", "File", -1},
        {0, B_DIRECT_SPECIFIER, "Label", nullptr, -1},
    };
    // The last specifier added is resolved first; a round trip through the flat form keeps the stack.
    BMessage flatCopy;
    ASSERT_EQ(flatCopy.Unflatten(flatten(m).data(), m.FlattenedSize()), B_OK);
    for (BMessage* msg : {&m, &flatCopy}) {
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.property);
            BMessage specifier;
            int32 form;
            const char* property;
            ASSERT_TRUE(msg->HasSpecifiers());
            ASSERT_EQ(msg->GetCurrentSpecifier(&index, &specifier, &form, &property), B_OK);
            EXPECT_EQ(index, e.index);
            EXPECT_EQ(form, e.form);
            // A specifier keeps its form as the what of its own message.
            EXPECT_EQ(int32(specifier.what), e.form);
            EXPECT_STREQ(property, e.property);
            const char* name = nullptr;
            if (e.name) {
                ASSERT_EQ(specifier.FindString("name", &name), B_OK);
                EXPECT_STREQ(name, e.name);
            }
            // Relies on a failed find leaving the output alone: -1 survives for the forms that
            // store no index.
            int32 viewIndex = -1;
            specifier.FindInt32("index", &viewIndex);
            EXPECT_EQ(viewIndex, e.viewIndex);
            ASSERT_EQ(msg->PopSpecifier(), B_OK);
        }
        EXPECT_FALSE(msg->HasSpecifiers());
        EXPECT_EQ(msg->PopSpecifier(), B_BAD_VALUE);
    }
    // Everything has been popped by now, yet index 1 can be selected again. Popping moves the
    // current position and keeps the specifiers in the message. With four of them, 3 is the
    // highest valid index.
    ASSERT_EQ(m.SetCurrentSpecifier(1), B_OK);
    const char* property;
    ASSERT_EQ(m.GetCurrentSpecifier(&index, nullptr, nullptr, &property), B_OK);
    EXPECT_STREQ(property, "Menu");
    EXPECT_EQ(m.SetCurrentSpecifier(4), B_BAD_INDEX);
}

TEST(Message, FlattensToTheDocumentedLayout) {
    BMessage m(0x01020304);
    // Four different bytes make a wrong byte order visible: the value has to be stored as 0D 0C 0B
    // 0A.
    m.AddInt32("n", 0x0A0B0C0D);
    m.AddString("s", "hi");
    std::vector<char> expected = flat(0x01020304, {
                                                      {B_INT32_TYPE, 1, 1, "n", fixed(4, "\x0D\x0C\x0B\x0A")},
                                                      {B_STRING_TYPE, 0, 1, "s", sized({str("hi")})},
                                                  });
    // This comes to 73 bytes: 24 for the header, 16 + 1 + 4 + 4 for n and 16 + 1 + 4 + 3 for s.
    EXPECT_EQ(m.FlattenedSize(), ssize_t(expected.size()));
    EXPECT_EQ(flatten(m), expected);
    char small[8];
    // Eight bytes cannot even hold the header, so Flatten has to refuse.
    EXPECT_EQ(m.Flatten(small, sizeof(small)), B_BAD_VALUE);
}

TEST(Message, FlattenAndUnflattenThroughStreams) {
    BMessage m = sample();
    TrickleIO io({});
    ssize_t written = 0;
    ASSERT_EQ(m.Flatten(&io, &written), B_OK);
    EXPECT_EQ(written, m.FlattenedSize());
    // A second message right behind the first: reading the first must not eat into it.
    BMessage second('2nd_');
    ASSERT_EQ(second.Flatten(&io), B_OK);

    BMessage back, backSecond;
    ASSERT_EQ(back.Unflatten(&io), B_OK);
    ASSERT_EQ(backSecond.Unflatten(&io), B_OK);
    EXPECT_TRUE(back.HasSameData(m));
    EXPECT_EQ(backSecond.what, uint32('2nd_'));
    // Nothing is left in the stream. An end before the header is an error, not an empty message.
    EXPECT_EQ(backSecond.Unflatten(&io), B_BAD_DATA);

    // The unsized form reads exactly what the header announces.
    std::vector<char> bytes = flatten(m);
    BMessage unsized;
    ASSERT_EQ(unsized.Unflatten(bytes.data()), B_OK);
    EXPECT_TRUE(unsized.HasSameData(m));
}

TEST(Message, EveryTruncationIsRefused) {
    std::vector<char> bytes = flatten(sample());
    // Stops one byte short of the full length, so each proper prefix is tried, the empty one
    // included.
    for (size_t n = 0; n < bytes.size(); n++) {
        SCOPED_TRACE(n);
        // An exact-size copy, so that a read past the end is a sanitizer report.
        std::vector<char> cut(bytes.begin(), bytes.begin() + ptrdiff_t(n));
        // Filled first, so that the IsEmpty check means something: a refused read must not leave
        // old fields that a caller could take for new ones.
        BMessage m(1);
        m.AddInt32("old", 1);
        EXPECT_NE(m.Unflatten(cut.data(), ssize_t(n)), B_OK);
        EXPECT_TRUE(m.IsEmpty());
        // The same prefix as a stream, where the missing bytes appear as a short read and not as a
        // size known beforehand.
        BMemoryIO io(cut.data(), n);
        EXPECT_NE(m.Unflatten(&io), B_OK);
    }
}

TEST(Message, HostileInputIsAStatus) {
    const auto str4 = fixed(4, "abcd");
    struct Case {
        const char* what;
        std::vector<char> bytes;
        status_t expected;
    };
    // Announces 25 bytes where 24 exist.
    std::vector<char> wrongTotal = flat(1, {}, -1, +1);
    // The field uses four of its six value bytes. The total does cover the extra two, so it is the
    // check for leftover bytes that has to notice them.
    std::vector<char> trailing = flat(1, {{B_INT32_TYPE, 1, 1, "n", fixed(4, "abcdXX")}});
    // Written without flat, which takes the name length from the name and so cannot give a false
    // one. Here 0xFFFFFF00 is announced and four bytes follow.
    FlatWriter hugeNameBody;
    hugeNameBody.U32(B_RAW_TYPE).U16(0).U16(0).U32(1).U32(0xFFFFFF00).Bytes("name");
    FlatWriter hugeNameWriter;
    // The same order of header words as in flat; the last one here is -1, no current specifier.
    hugeNameWriter.U32(0x4B4D5347)
        .U16(1)
        .U16(0)
        .U32(uint32(24 + hugeNameBody.bytes.size()))
        .U32(1)
        .U32(0xFFFFFFFF);
    hugeNameWriter.U32(1).Bytes(hugeNameBody.bytes);
    std::vector<char> hugeName = hugeNameWriter.bytes;
    // Well formed except that its string has no NUL. Wrapped in a sound outer message, it shows
    // that nested values are checked down to their fields.
    std::vector<char> nestedBad = flat(0, {{B_STRING_TYPE, 0, 1, "s", sized({"x"})}});
    // Each row aims at one rule. Some sizes are chosen for 32-bit arithmetic: 0x40000001 values of
    // 4 bytes need 0x100000004 bytes, which cut to 32 bits is 4, just what the row supplies.
    const Case cases[] = {
        {"wrong magic", flat(1, {}, -1, 0, 1, 0x12345678), B_NOT_A_MESSAGE},
        {"wrong version", flat(1, {}, -1, 0, 2), B_BAD_VALUE},
        {"total larger than the buffer", wrongTotal, B_BAD_DATA},
        {"total smaller than the header", flat(1, {}, -1, -1), B_BAD_DATA},
        {"field count beyond the bytes", flat(1, {}, -1, 0, 1, 0x4B4D5347, 1000), B_BAD_DATA},
        {"field count huge", flat(1, {}, -1, 0, 1, 0x4B4D5347, -2), B_BAD_DATA},
        {"value count beyond the bytes", flat(1, {{B_STRING_TYPE, 0, 0xFFFFFFFF, "s", sized({str("a")})}}),
         B_BAD_DATA},
        {"fixed count times size beyond the bytes", flat(1, {{B_INT32_TYPE, 1, 0x40000001, "n", str4}}),
         B_BAD_DATA},
        {"zero values", flat(1, {{B_INT32_TYPE, 1, 0, "n", fixed(4, "")}}), B_BAD_DATA},
        {"value length huge", flat(1, {{B_RAW_TYPE, 0, 1, "r", fixed(0xFFFFFFF0, "abc")}}), B_BAD_DATA},
        {"name length huge", hugeName, B_BAD_DATA},
        {"int32 of three bytes", flat(1, {{B_INT32_TYPE, 1, 1, "n", fixed(3, "abc")}}), B_BAD_DATA},
        {"double of four bytes", flat(1, {{B_DOUBLE_TYPE, 1, 1, "d", fixed(4, "abcd")}}), B_BAD_DATA},
        {"int32 stored as variable", flat(1, {{B_INT32_TYPE, 0, 1, "n", sized({"abcd"})}}), B_BAD_DATA},
        {"fixed size zero", flat(1, {{'ZERO', 1, 5, "z", fixed(0, "")}}), B_BAD_DATA},
        {"unknown field flags", flat(1, {{B_RAW_TYPE, 2, 1, "r", sized({"a"})}}), B_BAD_DATA},
        {"bool of value 2", flat(1, {{B_BOOL_TYPE, 1, 1, "b", fixed(1, "\x02")}}), B_BAD_DATA},
        {"string without NUL", flat(1, {{B_STRING_TYPE, 0, 1, "s", sized({"abc"})}}), B_BAD_DATA},
        {"empty string value", flat(1, {{B_STRING_TYPE, 0, 1, "s", sized({""})}}), B_BAD_DATA},
        {"NUL inside a name", flat(1, {{B_RAW_TYPE, 0, 1, std::string("a\0b", 3), sized({"x"})}}),
         B_BAD_DATA},
        {"duplicate name",
         flat(1, {{B_RAW_TYPE, 0, 1, "r", sized({"x"})}, {B_RAW_TYPE, 0, 1, "r", sized({"y"})}}), B_BAD_DATA},
        {"bytes after the last field", trailing, B_BAD_DATA},
        {"nested message that is not one",
         flat(1, {{B_MESSAGE_TYPE, 0, 1, "m", sized({"notamessage_but_long_enough"})}}), B_BAD_DATA},
        {"nested message with a bad field",
         flat(1, {{B_MESSAGE_TYPE, 0, 1, "m", sized({std::string(nestedBad.begin(), nestedBad.end())})}}),
         B_BAD_DATA},
        {"ref with a name longer than the value",
         flat(1, {{B_REF_TYPE, 0, 1, "ref", sized({std::string(16, '\0') + "\xFF\x00\x00\x00" + "ab"})}}),
         B_BAD_DATA},
        {"current specifier without specifiers", flat(1, {}, 0), B_BAD_DATA},
        {"current specifier below -1", flat(1, {}, -2), B_BAD_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BMessage m;
        // The buffer form must give the exact status. The stream form may meet the same damage at
        // a different step, so there any failure will do.
        EXPECT_EQ(m.Unflatten(c.bytes.data(), ssize_t(c.bytes.size())), c.expected);
        EXPECT_TRUE(m.IsEmpty());
        BMemoryIO io(c.bytes.data(), c.bytes.size());
        EXPECT_NE(m.Unflatten(&io), B_OK);
    }
    // A header that announces 4 GiB from a stream that ends early costs no 4 GiB buffer.
    std::vector<char> huge = flat(1, {}, -1, int32(0xFFFFFF00));
    // The header announces 24 + 0xFFFFFF00 = 0xFFFFFF18 bytes, and the stream holds 24.
    BMemoryIO io(huge.data(), huge.size());
    BMessage m;
    EXPECT_EQ(m.Unflatten(&io), B_BAD_DATA);
}

TEST(Message, NestingDepthIsBounded) {
    // Built by hand: AddMessage itself refuses to go too deep.
    auto nest = [](int levels) {
        // nest(0) is the bare leaf. Each level makes the bytes so far the single value of a new
        // message and adds 24 + 16 + 1 + 4 = 45 bytes.
        std::vector<char> bytes = flat('leaf', {});
        for (int i = 0; i < levels; i++)
            bytes =
                flat('wrap', {{B_MESSAGE_TYPE, 0, 1, "m", sized({std::string(bytes.begin(), bytes.end())})}});
        return bytes;
    };
    // The pair pins the limit from both sides: kMaxNestingDepth wraps are read, one more is not.
    std::vector<char> deepest = nest(BMessage::kMaxNestingDepth);
    std::vector<char> tooDeep = nest(BMessage::kMaxNestingDepth + 1);
    BMessage m;
    EXPECT_EQ(m.Unflatten(deepest.data(), ssize_t(deepest.size())), B_OK);
    EXPECT_EQ(m.Unflatten(tooDeep.data(), ssize_t(tooDeep.size())), B_BAD_DATA);
    // The refused read emptied m, so it is filled again for the checks below.
    EXPECT_EQ(m.Unflatten(deepest.data(), ssize_t(deepest.size())), B_OK);
    BMessage outer;
    // m is already as deep as allowed, so putting it into another message would go one level too
    // far.
    EXPECT_EQ(outer.AddMessage("m", &m), B_BAD_VALUE);

    BMessage chain('leaf');
    // Builds the same structure with AddMessage, which has to accept exactly as many levels as
    // Unflatten does.
    for (int i = 0; i < BMessage::kMaxNestingDepth; i++) {
        BMessage wrap('wrap');
        ASSERT_EQ(wrap.AddMessage("m", &chain), B_OK);
        chain = wrap;
    }
    EXPECT_EQ(outer.AddMessage("m", &chain), B_BAD_VALUE);
    // Both ways lead to equal messages, and the comparison has to go down through every level to
    // find that out.
    EXPECT_TRUE(chain.HasSameData(m));
}

TEST(Message, HostileMessengerIsNeverAValidTarget) {
    // The field is well formed, so reading it succeeds; whether the bytes lead to a target is
    // decided on use. The explicit length of 16 keeps the zero bytes, at which a C string would
    // end.
    std::vector<char> bytes = flat(1, {{B_MESSENGER_TYPE, 1, 1, "target",
                                        fixed(16, std::string("\x10\x20\x30\x40\x50\x60\x00\x00"
                                                              "\x11\x21\x31\x41\x51\x61\x00\x00",
                                                              16))}});
    BMessage m;
    ASSERT_EQ(m.Unflatten(bytes.data(), ssize_t(bytes.size())), B_OK);
    BMessenger messenger;
    ASSERT_EQ(m.FindMessenger("target", &messenger), B_OK);
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_EQ(messenger.SendMessage('ping'), B_BAD_PORT_ID);
    EXPECT_FALSE(messenger.LockTarget());
}

TEST(Message, PrintToStreamShowsFields) {
    BMessage m('prnt');
    m.AddString("FileName", "/a/b.mp3");
    m.AddInt32("count", 3);
    BMessage inner('innr');
    inner.AddBool("yes", true);
    m.AddMessage("inner", &inner);
    // PrintToStream writes to standard output, so the text is caught there. The capture ends
    // before the checks, so that their failure messages are printed normally.
    testing::internal::CaptureStdout();
    m.PrintToStream();
    std::string out = testing::internal::GetCapturedStdout();
    // The checks look for fragments, so indentation and field order may change. The last two come
    // from the nested message and show that its fields are printed as well.
    EXPECT_NE(out.find("'prnt'"), std::string::npos) << out;
    // The pattern stops before the closing parenthesis, so more text may follow the string there.
    EXPECT_NE(out.find("FileName[0] = string(\"/a/b.mp3\""), std::string::npos) << out;
    EXPECT_NE(out.find("count[0] = int32(3)"), std::string::npos) << out;
    EXPECT_NE(out.find("'innr'"), std::string::npos) << out;
    EXPECT_NE(out.find("yes[0] = bool(true)"), std::string::npos) << out;
}
