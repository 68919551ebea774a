/*
 * Tests resources that are stored in a section behind a file's own content. Changes gather in a
 * BResources object and reach the file through Sync, or at the latest when the object is unset,
 * set again or destroyed; that is why many tests change a file in an inner block and read it after
 * the block ends. The tests check that the file's own bytes survive, that damaged sections are
 * refused without being touched, and that programs, add-ons and the command line tool can use the
 * result.
 */
#include <storage/File.h>
#include <storage/Resources.h>
#include <storage/image_resources.h>
#include <support/Errors.h>

#include <tests/support/ScopedTempFolder.h>
#include <tests/support/bounded_call.h>
#include <tests/support/run_program.h>

#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

using ResourcesTest = TempFolderTest;

std::string resource_text(BResources& resources, type_code type, int32 id) {
    size_t size = 0;
    const void* data = resources.LoadResource(type, id, &size);
    return data != nullptr ? std::string(static_cast<const char*>(data), size) : "<none>";
}

TEST_F(ResourcesTest, RoundTripKeepsTheFilesOwnContent) {
    // The length is explicit because the value has a zero in the middle; otherwise only "bin"
    // would be tested.
    const std::string binary("bin\0ary", 7);
    MakeFile("file", "own content");
    {
        BFile file(Path("file").c_str(), B_READ_WRITE);
        BResources resources(&file);
        ASSERT_EQ(resources.InitCheck(), B_OK);
        EXPECT_FALSE(resources.GetResourceInfo(0, nullptr, nullptr, nullptr, nullptr));
        ASSERT_EQ(resources.AddResource('CSTR', 1, "one", 3, "first"), B_OK);
        ASSERT_EQ(resources.AddResource('RAWT', -5, binary.data(), binary.size(), "raw"), B_OK);
        // Null data is accepted with size 0; with size 1 it is refused, as a later test checks.
        ASSERT_EQ(resources.AddResource('CSTR', 2, nullptr, 0), B_OK);
        // Replacing keeps the resource's place in the order.
        ASSERT_EQ(resources.AddResource('CSTR', 1, "uno", 3, "first"), B_OK);
        // Set to its own file again: the changes are written first, then read back.
        ASSERT_EQ(resources.SetTo(&resources.File()), B_OK);
        EXPECT_EQ(resource_text(resources, 'CSTR', 1), "uno");
        // The destructor writes what Sync has not.
    }
    EXPECT_EQ(Contents("file").substr(0, 11), "own content");

    BFile file(Path("file").c_str(), B_READ_ONLY);
    BResources resources(&file);
    ASSERT_EQ(resources.InitCheck(), B_OK);
    EXPECT_EQ(resource_text(resources, 'CSTR', 1), "uno");
    EXPECT_EQ(resource_text(resources, 'RAWT', -5), binary);
    EXPECT_EQ(resource_text(resources, 'CSTR', 2), "");
    EXPECT_EQ(resource_text(resources, 'RAWT', 1), "<none>");

    // The order is that of the first adding: 'CSTR' 1 stays in front although its data was
    // replaced after the other two were added.
    const struct {
        type_code type;
        int32 id;
        const char* name;
        size_t size;
    } expected[] = {{'CSTR', 1, "first", 3}, {'RAWT', -5, "raw", 7}, {'CSTR', 2, "", 0}};
    for (int32 i = 0; i < 3; i++) {
        type_code type;
        int32 id;
        const char* name;
        size_t size;
        ASSERT_TRUE(resources.GetResourceInfo(i, &type, &id, &name, &size));
        EXPECT_EQ(type, expected[i].type);
        EXPECT_EQ(id, expected[i].id);
        EXPECT_STREQ(name, expected[i].name);
        EXPECT_EQ(size, expected[i].size);
    }
    EXPECT_FALSE(resources.GetResourceInfo(3, nullptr, nullptr, nullptr, nullptr));

    int32 id = 0;
    size_t size = 0;
    const char* name = nullptr;
    // The overloads differ in their arguments: with an id to fill in, the number is an index among
    // resources of that type. Index 1 of 'CSTR' is the second one, id 2, which stands third in the
    // file as a whole.
    EXPECT_TRUE(resources.GetResourceInfo('CSTR', 1, &id, &name, &size)); // by index within type
    EXPECT_EQ(id, 2);
    EXPECT_TRUE(resources.GetResourceInfo('RAWT', "raw", &id, &size));
    EXPECT_EQ(id, -5);
    EXPECT_TRUE(resources.GetResourceInfo('RAWT', int32(-5), &name, &size));
    EXPECT_STREQ(name, "raw");
    EXPECT_TRUE(resources.HasResource('RAWT', "raw"));
    EXPECT_FALSE(resources.HasResource('CSTR', "raw")); // the name belongs to another type
    EXPECT_FALSE(resources.HasResource('CSTR', ""));    // an unnamed resource has no name to find

    // Every resource is followed by a zero byte, so text read as a C string stops at its end.
    const char* text = static_cast<const char*>(resources.LoadResource('CSTR', "first", &size));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "uno");
}

TEST_F(ResourcesTest, RemovingEveryResourceRestoresTheOriginalBytes) {
    MakeFile("file", "abc");
    BResources resources(Path("file").c_str());
    ASSERT_EQ(resources.InitCheck(), B_OK);
    ASSERT_EQ(resources.AddResource('CSTR', 1, "x", 1, "x"), B_OK);
    ASSERT_EQ(resources.AddResource('CSTR', 2, "yy", 2), B_OK);
    ASSERT_EQ(resources.Sync(), B_OK);
    EXPECT_GT(Contents("file").size(), 3u);

    const void* two = resources.LoadResource('CSTR', 2, nullptr);
    EXPECT_EQ(resources.RemoveResource(two), B_OK);
    // The same pointer a second time is refused, as its resource is already gone.
    EXPECT_EQ(resources.RemoveResource(two), B_BAD_VALUE);
    EXPECT_EQ(resources.RemoveResource('CSTR', 2), B_BAD_VALUE);
    EXPECT_EQ(resources.RemoveResource('CSTR', 1), B_OK);
    ASSERT_EQ(resources.Sync(), B_OK);
    // With no resources left, the index and trailer go too, so the file is back to its 3 bytes.
    EXPECT_EQ(Contents("file"), "abc");
}

TEST_F(ResourcesTest, AWriteThatFailsHalfwayLeavesNoStaleTrailer) {
    MakeFile("file", "abc");
    {
        BResources resources(Path("file").c_str());
        ASSERT_EQ(resources.AddResource('CSTR', 1, std::string(4096, 'o').data(), 4096, "old"), B_OK);
    }
    // A child whose file size limit lets only part of the new, smaller section be written: the old
    // trailer at the end of the longer file must not survive to describe those new bytes.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // By default this signal would end the child at the limit. Ignored, it turns the oversized
        // write into an error that Sync can return.
        signal(SIGXFSZ, SIG_IGN);
        // The file may hold its own 3 bytes and 40 more. The new section needs 100 bytes for the
        // data alone, so the write is bound to stop partway.
        struct rlimit limit = {3 + 40, 3 + 40};
        setrlimit(RLIMIT_FSIZE, &limit);
        BResources resources(Path("file").c_str());
        resources.RemoveResource('CSTR', 1);
        resources.AddResource('CSTR', 2, std::string(100, 'n').data(), 100, "new");
        // _exit runs no destructors, so neither the resources object nor the test's copied state
        // acts again in the child. Code 1 tells the parent that Sync failed, as it should.
        _exit(resources.Sync() == B_OK ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);

    BResources reread(Path("file").c_str());
    // Half a section without a trailer counts as no section, so the file opens normally with no
    // resources.
    EXPECT_EQ(reread.InitCheck(), B_OK);
    EXPECT_FALSE(reread.GetResourceInfo(0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(Contents("file").substr(0, 3), "abc");
}

TEST_F(ResourcesTest, RefusalsAndUnsetObjects) {
    MakeFile("file", "data");
    MakeFolder("folder");

    BResources unset;
    EXPECT_EQ(unset.InitCheck(), B_NO_INIT);
    EXPECT_EQ(unset.LoadResource('CSTR', 1, nullptr), nullptr);
    EXPECT_EQ(unset.AddResource('CSTR', 1, "x", 1), B_NO_INIT);
    EXPECT_EQ(unset.Sync(), B_NO_INIT);

    EXPECT_EQ(BResources(static_cast<const BFile*>(nullptr)).InitCheck(), B_BAD_VALUE);
    BFile unopened;
    EXPECT_EQ(BResources(&unopened).InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BResources(Path("missing").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
    BFile folder(Path("folder").c_str(), B_READ_ONLY);
    EXPECT_EQ(BResources(&folder).InitCheck(), B_IS_A_DIRECTORY);
    // Opening resources means reading the file first, so a file open only for writing is refused
    // at once. The read-only one below opens, and is refused only on a change.
    BFile writeOnly(Path("file").c_str(), B_WRITE_ONLY);
    EXPECT_EQ(BResources(&writeOnly).InitCheck(), B_NOT_ALLOWED);

    BFile readOnly(Path("file").c_str(), B_READ_ONLY);
    BResources resources(&readOnly);
    ASSERT_EQ(resources.InitCheck(), B_OK);
    EXPECT_EQ(resources.AddResource('CSTR', 1, "x", 1), B_NOT_ALLOWED);
    EXPECT_EQ(resources.RemoveResource('CSTR', 1), B_NOT_ALLOWED);

    BFile writable(Path("file").c_str(), B_READ_WRITE);
    BResources changing(&writable);
    EXPECT_EQ(changing.AddResource('CSTR', 1, nullptr, 1), B_BAD_VALUE);
    changing.Unset();
    // The refused add left nothing to write, so Unset does not touch the file.
    EXPECT_EQ(Contents("file"), "data");
}

// Reading a FIFO would wait for a writer, or for ever: one is refused, by path (a link to one too) and as
// a file someone opened, without blocking.
TEST_F(ResourcesTest, AFifoIsRefusedWithoutBlocking) {
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    MakeLink(Path("pipe"), "link");
    for (const char* name : {"pipe", "link"}) {
        SCOPED_TRACE(name);
        // Starts as B_OK so that a call that never ran cannot pass for the expected error.
        status_t status = B_OK;
        EXPECT_TRUE(returns_without_blocking(
            Path("pipe"), [&, path = Path(name)] { status = BResources(path.c_str()).InitCheck(); }));
        EXPECT_EQ(status, B_BAD_TYPE);
    }
    // Opened read-write, a FIFO needs no writer to open, but a read would still wait.
    BFile opened(Path("pipe").c_str(), B_READ_WRITE);
    ASSERT_EQ(opened.InitCheck(), B_OK);
    status_t status = B_OK;
    EXPECT_TRUE(returns_without_blocking(Path("pipe"), [&] { status = BResources(&opened).InitCheck(); }));
    EXPECT_EQ(status, B_BAD_TYPE);
}

// WriteTo moves the object to another file: the resources held so far replace those stored there,
// and later changes go there too.
TEST_F(ResourcesTest, WriteToReplacesTheOtherFilesResourcesAndContinuesThere) {
    MakeFile("source");
    MakeFile("target", "target content");
    {
        BResources target(Path("target").c_str());
        ASSERT_EQ(target.AddResource('CSTR', 9, "old", 3), B_OK);
    }
    BResources resources(Path("source").c_str());
    ASSERT_EQ(resources.AddResource('CSTR', 1, "new", 3), B_OK);
    BFile target(Path("target").c_str(), B_READ_WRITE);
    ASSERT_EQ(resources.WriteTo(&target), B_OK);
    ASSERT_EQ(resources.AddResource('CSTR', 2, "more", 4), B_OK);
    // Writes "more", which was added after WriteTo, before the target is read again.
    resources.Unset();

    // The pending "new" went only to the target; the file the object began with got nothing.
    EXPECT_EQ(Contents("source"), "");
    BResources reread(Path("target").c_str());
    ASSERT_EQ(reread.InitCheck(), B_OK);
    EXPECT_FALSE(reread.HasResource('CSTR', 9));
    EXPECT_EQ(resource_text(reread, 'CSTR', 1), "new");
    EXPECT_EQ(resource_text(reread, 'CSTR', 2), "more");
    EXPECT_EQ(Contents("target").substr(0, 14), "target content");
}

// Offsets in a file written by the fixture below: the trailer is the last 32 bytes; the index
// starts sectionSize bytes before it.
struct Layout {
    // The whole file as bytes, edited in memory. The trailer has the version at 8, the count at 12
    // and the section size at 16. An index entry takes 32 bytes, with the id at 4, the name's
    // offset at 8, the data's offset at 16 and its size at 24.
    std::string bytes;
    size_t trailer() const { return bytes.size() - 32; }
    uint64_t sectionSize() const {
        uint64_t value;
        // Copied byte by byte because the position in the string need not be aligned for a 64-bit
        // read.
        memcpy(&value, bytes.data() + trailer() + 16, 8);
        return value;
    }
    // The section size leaves out the trailer, so going back by it from the trailer reaches entry
    // 0. It reads the size from the bytes, so a case that changes the size must not ask for an
    // entry afterwards.
    size_t entry(int index) const { return trailer() - size_t(sectionSize()) + 32 * size_t(index); }
    void put32(size_t at, uint32_t value) { memcpy(bytes.data() + at, &value, 4); }
    void put64(size_t at, uint64_t value) { memcpy(bytes.data() + at, &value, 8); }
    uint64_t get64(size_t at) const {
        uint64_t value;
        memcpy(&value, bytes.data() + at, 8);
        return value;
    }
};

TEST_F(ResourcesTest, DamagedSectionsAreRefused) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the patches below write host order");
    MakeFile("good", "prefix");
    {
        BResources resources(Path("good").c_str());
        ASSERT_EQ(resources.AddResource('CSTR', 1, "alpha", 5, "a"), B_OK);
        ASSERT_EQ(resources.AddResource('CSTR', 2, "beta", 4, "b"), B_OK);
    }
    // Read only after the block above has ended, when the destructor has written both resources.
    const std::string good = Contents("good");

    // Two entries make an index of 64 bytes, so a count of 3 would read names and data as an
    // entry, a data offset of 8 lies inside the index, and byte 64 starts the first name. Cutting
    // 10 bytes off the front takes the 6 of "prefix" and 4 of the index, so the section would
    // start before the file does.
    const struct {
        const char* what;
        // The wrapping size is 2^64 - 3: added to an offset it gives the offset minus 3, which
        // looks inside the section. A bounds check on the plain sum would miss it, so this row
        // needs a check that cannot overflow.
        std::function<void(Layout&)> damage;
        status_t status;
    } cases[] = {
        {"section larger than the file", [](Layout& l) { l.put64(l.trailer() + 16, l.bytes.size()); },
         B_BAD_DATA},
        {"front cut off", [](Layout& l) { l.bytes.erase(0, 10); }, B_BAD_DATA},
        {"count past the section", [](Layout& l) { l.put32(l.trailer() + 12, 0xFFFFFFFF); }, B_BAD_DATA},
        {"count one too many", [](Layout& l) { l.put32(l.trailer() + 12, 3); }, B_BAD_DATA},
        {"data past the section", [](Layout& l) { l.put64(l.entry(1) + 24, l.sectionSize()); }, B_BAD_DATA},
        {"data size wraps around", [](Layout& l) { l.put64(l.entry(1) + 24, ~uint64_t(0) - 2); }, B_BAD_DATA},
        {"data inside the index", [](Layout& l) { l.put64(l.entry(0) + 16, 8); }, B_BAD_DATA},
        {"name past the section", [](Layout& l) { l.put32(l.entry(0) + 8, uint32_t(l.sectionSize())); },
         B_BAD_DATA},
        {"entries overlap", [](Layout& l) { l.put64(l.entry(1) + 16, l.get64(l.entry(0) + 16)); },
         B_BAD_DATA},
        {"name overlaps data", [](Layout& l) { l.put32(l.entry(1) + 8, uint32_t(l.get64(l.entry(0) + 16))); },
         B_BAD_DATA},
        {"same type and id twice", [](Layout& l) { l.put32(l.entry(1) + 4, 1); }, B_BAD_DATA},
        {"zero byte in a name", [](Layout& l) { l.bytes[l.entry(0) + 64] = '\0'; }, B_BAD_DATA},
        {"another version", [](Layout& l) { l.put32(l.trailer() + 8, 2); }, B_MISMATCHED_VALUES},
        // Without its full trailer the section is simply not found: the file has no resources.
        {"trailer cut short", [](Layout& l) { l.bytes.pop_back(); }, B_OK},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each row, so one damage never hides or causes another.
        Layout layout{good};
        c.damage(layout);
        std::string name = "bad" + std::to_string(row++);
        MakeFile(name, layout.bytes);

        BFile file(Path(name).c_str(), B_READ_WRITE);
        BResources resources(&file);
        EXPECT_EQ(resources.InitCheck(), c.status);
        EXPECT_FALSE(resources.HasResource('CSTR', 1));
        EXPECT_EQ(resources.LoadResource('CSTR', "a", nullptr), nullptr);
        // The file is open for writing, so this is the moment when a careless object would write;
        // the comparison below shows that it does not.
        resources.Unset();
        EXPECT_EQ(Contents(name), layout.bytes) << "a refused file is left alone";
    }

    // Clobbering drops even a damaged section, and the file's own content comes back.
    Layout damaged{good};
    damaged.put32(damaged.trailer() + 12, 0xFFFFFFFF);
    MakeFile("clobbered", damaged.bytes);
    {
        // With true as second argument the old section is dropped instead of judged, so InitCheck
        // succeeds where the same damage was refused above. The end of the block writes the
        // result.
        BResources resources(Path("clobbered").c_str(), true);
        EXPECT_EQ(resources.InitCheck(), B_OK);
        EXPECT_FALSE(resources.HasResource('CSTR', 1));
    }
    EXPECT_EQ(Contents("clobbered"), "prefix");
}

TEST_F(ResourcesTest, AppendedToAnExecutableThatStillRuns) {
    const std::string copy = Path("probe");
    // Works on a copy, so the built program stays unchanged for other tests and runs.
    std::filesystem::copy_file(RESOURCES_PROBE, copy);
    // Without resources the program still runs and prints two empty values; this is the state to
    // compare with after the adding.
    EXPECT_EQ(run({copy}), std::make_pair(0, std::string("app=\nimage=\n")));

    const auto original = Contents("probe");
    {
        BResources resources(copy.c_str());
        ASSERT_EQ(resources.InitCheck(), B_OK);
        EXPECT_FALSE(resources.GetResourceInfo(0, nullptr, nullptr, nullptr, nullptr));
        ASSERT_EQ(resources.AddResource('CSTR', 1, "built in", 8, "text"), B_OK);
    }
    // The section goes behind the program's own bytes, which must stay the same from the first to
    // the last for the system to load it as before.
    EXPECT_EQ(Contents("probe").compare(0, original.size(), original), 0);
    EXPECT_EQ(run({copy}), std::make_pair(0, std::string("app=built in\nimage=built in\n")));
}

TEST_F(ResourcesTest, AnAddOnReadsItsOwnResources) {
    const std::string copy = Path("addon.so");
    std::filesystem::copy_file(RESOURCES_ADDON, copy);
    {
        BResources resources(copy.c_str());
        // Written at the end of this block, before the library is loaded and looks into its own
        // file.
        ASSERT_EQ(resources.AddResource('CSTR', 1, "from the add-on", 15), B_OK);
    }
    void* image = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(image, nullptr) << dlerror();
    auto text = reinterpret_cast<const char* (*)()>(dlsym(image, "resources_addon_text"));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text(), "from the add-on");
    // The image is not unloaded: the library keeps its resources object until exit.

    EXPECT_EQ(image_resources(nullptr), nullptr);
    int onTheStack = 0;
    // A stack address lies in no loaded program or library, so there is no file to read resources
    // from; null gives the same answer.
    EXPECT_EQ(image_resources(&onTheStack), nullptr);
}

TEST_F(ResourcesTest, CommandLineTool) {
    MakeFile("data", "payload");
    MakeFile("target", "content");
    const std::string tool = RESOURCES_TOOL;
    const std::string target = Path("target");

    // The arguments after the file are type, id, name and the file with the data. A type is four
    // characters or a hexadecimal number.
    EXPECT_EQ(run({tool, "add", target, "CSTR", "7", "seven", Path("data")}).first, 0);
    EXPECT_EQ(run({tool, "add", target, "0x01020304", "-1", "", Path("data")}).first, 0);
    // A line shows type, id, size and name. The size is 7 for "payload", and a type that is not
    // plain text is shown as its number. An empty name leaves a space at the end of the line.
    EXPECT_EQ(run({tool, "list", target}),
              std::make_pair(0, std::string("'CSTR' 7 7 seven\n0x01020304 -1 7 \n")));
    EXPECT_EQ(run({tool, "remove", target, "CSTR", "7"}).first, 0);
    // Exit code 1 means that a well-formed command failed: the resource is no longer there.
    EXPECT_EQ(run({tool, "remove", target, "CSTR", "7"}).first, 1);
    EXPECT_EQ(run({tool, "remove", target, "0x01020304", "-1"}).first, 0);
    EXPECT_EQ(Contents("target"), "content");

    // Names come from the file: control characters are listed escaped, never sent to the terminal.
    EXPECT_EQ(run({tool, "add", target, "RAWT", "3", "a\x1b[2J\nb", Path("data")}).first, 0);
    // The escape byte and the line break each become four visible characters, so a name cannot add
    // a line of its own to the list.
    EXPECT_EQ(run({tool, "list", target}), std::make_pair(0, std::string("'RAWT' 3 7 a\\x1b[2J\\x0ab\n")));

    // These break the command's form and give 2: missing words, an unknown command, a type of
    // three characters, an id beyond the 32-bit limit of 2147483647, and a remove without an id.
    const std::vector<std::string> badLines[] = {
        {tool},
        {tool, "list"},
        {tool, "frob", target},
        {tool, "add", target, "CST", "1", "", Path("data")},
        {tool, "add", target, "CSTR", "99999999999", "", Path("data")},
        {tool, "remove", target, "CSTR"},
    };
    for (const auto& line : badLines)
        EXPECT_EQ(run(line).first, 2) << line.size() << " words";
    // The words are in order and only the data file is missing, so this is a failure (1) and not a
    // misuse (2).
    EXPECT_EQ(run({tool, "add", target, "CSTR", "1", "", Path("missing")}).first, 1);
    EXPECT_EQ(run({tool, "--help"}).first, 0);
}

} // namespace
