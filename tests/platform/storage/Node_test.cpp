/*
 * Tests typed attributes that BNode keeps as extended attributes of real files in a temporary
 * folder. Most tests write one shared set of samples, then read it back through another node, a
 * copied file or another target, comparing type, size and bytes. A node also holds a listing
 * position that moves with each name it returns, so the order of listing and rewinding matters.
 * The remaining tests cover offsets, error codes and what a node made from a symbolic link refers
 * to.
 */
#include <storage/Directory.h>
#include <storage/Entry.h>
#include <storage/Node.h>
#include <storage/node_attributes.h>

#include <tests/support/ScopedTempFolder.h>

#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <vector>

extern char** environ;

namespace {

struct Attr {
    std::string name;
    type_code type;
    std::string value;
};

// The samples cover a closing zero that is part of the value (6 bytes for "hello"), zeros and high
// bytes inside a value, an empty value, an odd name and the longest name. Values with zeros need
// an explicit length, or the string would stop at the first zero. The longest name has
// B_ATTR_NAME_LENGTH - 6 characters; "user." in front adds 5 and the closing zero 1, which fills
// B_ATTR_NAME_LENGTH exactly.
const std::vector<Attr>& sample_attrs() {
    static const std::vector<Attr> attrs = {
        {"text", B_STRING_TYPE, std::string("hello", 6)},
        {"count", B_INT32_TYPE, std::string("\x01\x00\x00\x80", 4)},
        {"empty", B_RAW_TYPE, ""},
        {"spaced name:with/odd chars", 'ArcE', std::string("\0a\0b\xff", 5)},
        {std::string(B_ATTR_NAME_LENGTH - 6, 'n'), B_RAW_TYPE, "longest name"},
    };
    return attrs;
}

// Lists from the node's current position to the end and leaves it there, so a second call returns
// nothing new until RewindAttrs. The loop stops at whatever is not B_OK, so an error looks the
// same as the end of the list.
std::set<std::string> attr_names(BNode& node) {
    std::set<std::string> names;
    char name[B_ATTR_NAME_LENGTH];
    while (node.GetNextAttrName(name) == B_OK)
        names.insert(name);
    return names;
}

// A failed ASSERT here leaves only this helper; the calling test goes on, with the failure
// recorded.
void expect_attrs(const BNode& node, const std::vector<Attr>& attrs) {
    for (const Attr& attr : attrs) {
        SCOPED_TRACE(attr.name);
        attr_info info;
        ASSERT_EQ(node.GetAttrInfo(attr.name.c_str(), &info), B_OK);
        EXPECT_EQ(info.type, attr.type);
        EXPECT_EQ(info.size, off_t(attr.value.size()));
        // The buffer is 8 bytes longer than the expected value, so a stored value that is too long
        // shows up as a larger count instead of being cut to the right size.
        std::string read(attr.value.size() + 8, '?');
        ssize_t got = node.ReadAttr(attr.name.c_str(), B_ANY_TYPE, 0, read.data(), read.size());
        ASSERT_EQ(got, ssize_t(attr.value.size()));
        EXPECT_EQ(read.substr(0, size_t(got)), attr.value);
    }
}

void write_attrs(BNode& node, const std::vector<Attr>& attrs) {
    for (const Attr& attr : attrs) {
        ASSERT_EQ(node.WriteAttr(attr.name.c_str(), attr.type, 0, attr.value.data(), attr.value.size()),
                  ssize_t(attr.value.size()))
            << attr.name;
    }
}

// Runs a program found through PATH and waits for it. The result is its exit code, or -1 if it
// could not be started or was ended by a signal. The argument pointers borrow from args, which
// must hold at least the program's name.
int run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    // The list of arguments must end with a null pointer; that is how the new program finds its
    // end.
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class NodeTest : public TempFolderTest {
protected:
    // Tries a real attribute write first, since support depends on the file system that holds the
    // temporary folder. A skip in SetUp keeps the test body from running, so such a system gives
    // skips and not failures.
    void SetUp() override {
        TempFolderTest::SetUp();
        MakeFile("probe");
        if (setxattr(Path("probe").c_str(), "user.probe", "x", 1, 0) != 0)
            GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
    }
};

TEST_F(NodeTest, AttributesRoundTripWithTypesAndListing) {
    MakeFile("file");
    BNode node(Path("file").c_str());
    ASSERT_EQ(node.InitCheck(), B_OK);
    write_attrs(node, sample_attrs());
    expect_attrs(node, sample_attrs());

    // A fresh node sees what the first wrote, so the values really are on the disk.
    BNode other(Path("file").c_str());
    expect_attrs(other, sample_attrs());
    std::set<std::string> expected;
    for (const Attr& attr : sample_attrs())
        expected.insert(attr.name);
    EXPECT_EQ(attr_names(other), expected);
    char name[B_ATTR_NAME_LENGTH];
    // At the end of the list the position stays there, so asking again gives the same answer until
    // the rewind below.
    EXPECT_EQ(other.GetNextAttrName(name), B_ENTRY_NOT_FOUND);
    ASSERT_EQ(other.RewindAttrs(), B_OK);
    EXPECT_EQ(attr_names(other), expected);

    ASSERT_EQ(other.RemoveAttr("text"), B_OK);
    expected.erase("text");
    // The last listing ended at the end; without this rewind the set would be empty.
    other.RewindAttrs();
    EXPECT_EQ(attr_names(other), expected);
}

TEST_F(NodeTest, OffsetsReplaceAndExtend) {
    MakeFile("file");
    BNode node(Path("file").c_str());
    ASSERT_EQ(node.WriteAttr("a", B_RAW_TYPE, 0, "abcdef", 6), 6);

    char buffer[16] = {};
    EXPECT_EQ(node.ReadAttr("a", B_RAW_TYPE, 2, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "cde");
    // Reading exactly at the end (6) or far beyond it (100) is no error: it gives 0 bytes.
    EXPECT_EQ(node.ReadAttr("a", B_RAW_TYPE, 6, buffer, 3), 0);
    EXPECT_EQ(node.ReadAttr("a", B_RAW_TYPE, 100, buffer, 3), 0);

    // Past the end: the gap is zeros, the type is the last one written.
    ASSERT_EQ(node.WriteAttr("a", B_STRING_TYPE, 8, "XY", 2), 2);
    attr_info info;
    ASSERT_EQ(node.GetAttrInfo("a", &info), B_OK);
    EXPECT_EQ(info.type, uint32(B_STRING_TYPE));
    // Offset 8 plus 2 new bytes makes 10; the old value ended at 6, so bytes 6 and 7 are the gap.
    EXPECT_EQ(info.size, 10);
    ASSERT_EQ(node.ReadAttr("a", B_RAW_TYPE, 0, buffer, sizeof buffer), 10);
    EXPECT_EQ(std::string(buffer, 10), std::string("abcdef\0\0XY", 10));

    // In the middle: the rest stays.
    ASSERT_EQ(node.WriteAttr("a", B_STRING_TYPE, 1, "Z", 1), 1);
    ASSERT_EQ(node.ReadAttr("a", B_RAW_TYPE, 0, buffer, sizeof buffer), 10);
    EXPECT_EQ(std::string(buffer, 10), std::string("aZcdef\0\0XY", 10));

    // At 0: the whole value is replaced, even by a shorter one.
    ASSERT_EQ(node.WriteAttr("a", B_INT32_TYPE, 0, "q", 1), 1);
    ASSERT_EQ(node.GetAttrInfo("a", &info), B_OK);
    EXPECT_EQ(info.size, 1);
    EXPECT_EQ(info.type, uint32(B_INT32_TYPE));
}

TEST_F(NodeTest, AttributeErrors) {
    MakeFile("file");
    BNode node(Path("file").c_str());
    char buffer[8];
    attr_info info;
    EXPECT_EQ(node.ReadAttr("missing", B_RAW_TYPE, 0, buffer, sizeof buffer), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(node.GetAttrInfo("missing", &info), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(node.RemoveAttr("missing"), B_ENTRY_NOT_FOUND);
    // One character more than the longest sample name: with "user." and the closing zero it needs
    // B_ATTR_NAME_LENGTH + 1 bytes.
    std::string tooLong(B_ATTR_NAME_LENGTH - 5, 'n');
    EXPECT_EQ(node.WriteAttr(tooLong.c_str(), B_RAW_TYPE, 0, "x", 1), B_NAME_TOO_LONG);
    EXPECT_EQ(node.WriteAttr("", B_RAW_TYPE, 0, "x", 1), B_BAD_VALUE);
    EXPECT_EQ(node.WriteAttr("a", B_RAW_TYPE, -1, "x", 1), B_BAD_VALUE);

    // Another program's attribute too short to hold a type is bad data, not a crash.
    ASSERT_EQ(setxattr(Path("file").c_str(), "user.foreign", "ab", 2, 0), 0);
    EXPECT_EQ(node.GetAttrInfo("foreign", &info), B_BAD_DATA);
    EXPECT_EQ(node.ReadAttr("foreign", B_RAW_TYPE, 0, buffer, sizeof buffer), B_BAD_DATA);

    BNode unset;
    EXPECT_EQ(unset.InitCheck(), B_NO_INIT);
    EXPECT_EQ(unset.WriteAttr("a", B_RAW_TYPE, 0, "x", 1), B_NO_INIT);
    EXPECT_EQ(unset.ReadAttr("a", B_RAW_TYPE, 0, buffer, 1), B_NO_INIT);
    EXPECT_EQ(unset.GetNextAttrName(buffer), B_NO_INIT);
    EXPECT_EQ(BNode(Path("missing").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST_F(NodeTest, TypeTravelsWithExtendedAttributeCopies) {
    MakeFile("source", "payload");
    BNode source(Path("source").c_str());
    write_attrs(source, sample_attrs());

    char stored[16];
    // The type is stored in front of the value: 4 bytes for it and 6 for "hello" with its zero
    // make 10. The letters read "CSTR" in order, so the type's highest byte comes first whatever
    // the machine's own byte order.
    ASSERT_EQ(getxattr(Path("source").c_str(), "user.text", stored, sizeof stored), 10);
    EXPECT_EQ(std::string(stored, 4), "CSTR");

    // cp knows nothing of types and copies only raw attribute bytes, so the types survive because
    // they are part of those bytes. The "--" ends the options.
    ASSERT_EQ(run({"cp", "--preserve=xattr", "--", Path("source"), Path("copy")}), 0);
    BNode copy(Path("copy").c_str());
    expect_attrs(copy, sample_attrs());
}

TEST_F(NodeTest, CopyAttributesKeepsTypesAndTargetsOwn) {
    MakeFile("source");
    MakeFile("target");
    BNode source(Path("source").c_str());
    BNode target(Path("target").c_str());
    write_attrs(source, sample_attrs());
    // These 14 bytes are longer than the 6 that replace them, and of another type, so leftovers of
    // the old value would show in the size or the type.
    ASSERT_EQ(target.WriteAttr("text", B_INT32_TYPE, 0, "old value here", 14), 14);
    ASSERT_EQ(target.WriteAttr("own", B_RAW_TYPE, 0, "mine", 4), 4);

    // The source is half-way through its own listing; copying must neither disturb nor depend on it.
    char name[B_ATTR_NAME_LENGTH];
    ASSERT_EQ(source.GetNextAttrName(name), B_OK);
    ASSERT_EQ(copy_attributes(&source, &target), B_OK);

    expect_attrs(target, sample_attrs());
    expect_attrs(target, {{"own", B_RAW_TYPE, "mine"}});
    // One of the five names was taken before the copy, so four must remain. A copy that used or
    // rewound the source's own position would change this count.
    EXPECT_EQ(attr_names(source).size(), sample_attrs().size() - 1);

    BNode unset;
    EXPECT_EQ(copy_attributes(&unset, &target), B_NO_INIT);
    EXPECT_EQ(copy_attributes(&source, nullptr), B_BAD_VALUE);
}

// A node made from an entry, or from a folder and a name, stays on the link; one made from a path
// string goes through to the target.
TEST_F(NodeTest, NodeOfLinkEntryIsTheLinkItself) {
    MakeFile("target");
    MakeLink("target", "link");
    BEntry entry(Path("link").c_str());
    BDirectory dir(root.c_str());
    BNode viaEntry(&entry);
    BNode viaFolder(&dir, "link");
    for (BNode* node : {&viaEntry, &viaFolder}) {
        ASSERT_EQ(node->InitCheck(), B_OK);
        EXPECT_TRUE(node->IsSymLink());
        // Linux refuses "user." attributes on a symbolic link, so the write must fail. Which error
        // comes back is left open; the check on the target below proves that nothing was written
        // through the link.
        EXPECT_NE(node->WriteAttr("planted", B_RAW_TYPE, 0, "x", 1), 1);
    }
    BNode targetNode(Path("target").c_str());
    attr_info info;
    EXPECT_EQ(targetNode.GetAttrInfo("planted", &info), B_ENTRY_NOT_FOUND);

    // A plain path follows the link, as the platform does.
    BNode viaPath(Path("link").c_str());
    EXPECT_TRUE(viaPath.IsFile());
    EXPECT_TRUE(viaPath == targetNode);
}

} // namespace
