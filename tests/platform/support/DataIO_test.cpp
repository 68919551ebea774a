/*
 * Checks three byte streams behind one interface: a small subclass over a std::string, a fixed
 * buffer lent by the caller, and a buffer that grows on write. The subclass supplies positioned
 * transfer, Seek and Position, so its Read, Write, GetSize and SetSize come from the base class.
 * read_all drains a stream through Seek and Read, and leaves the position at the end.
 */
#include <support/DataIO.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The least a seekable stream must supply, so that the defaults of BPositionIO show.
class StringIO : public BPositionIO {
public:
    std::string data;
    off_t position = 0;

    ssize_t ReadAt(off_t at, void* buffer, size_t size) override {
        // This test also keeps the subtraction below from wrapping, since size_t has no negative
        // values.
        if (at >= off_t(data.size()))
            return 0;
        size_t count = std::min(size, data.size() - size_t(at));
        std::memcpy(buffer, data.data() + at, count);
        return ssize_t(count);
    }
    ssize_t WriteAt(off_t at, const void* buffer, size_t size) override {
        // The string grows before the copy, and resize fills a gap with zero bytes. A write inside
        // the data keeps the tail.
        if (data.size() < size_t(at) + size)
            data.resize(size_t(at) + size);
        std::memcpy(data.data() + at, buffer, size);
        return ssize_t(size);
    }
    off_t Seek(off_t to, uint32 mode) override {
        // A mode other than SEEK_SET and SEEK_CUR counts from the end. A target before the start
        // fails and leaves the position alone, while one past the end is accepted.
        off_t base = mode == SEEK_SET ? 0 : mode == SEEK_CUR ? position : off_t(data.size());
        if (base + to < 0)
            return B_BAD_VALUE;
        return position = base + to;
    }
    off_t Position() const override { return position; }
};

std::string read_all(BPositionIO& io) {
    std::string result;
    // Three bytes are fewer than the texts read here, so the stream must carry its position from
    // one read to the next.
    char buffer[3];
    io.Seek(0, SEEK_SET);
    ssize_t count;
    // A negative result ends the loop just as the end of the data does, so a failed read shows up
    // as a text that is too short.
    while ((count = io.Read(buffer, sizeof(buffer))) > 0)
        result.append(buffer, size_t(count));
    return result;
}

} // namespace

TEST(BPositionIO, DefaultsWorkThroughReadAtWriteAtAndSeek) {
    StringIO io;
    EXPECT_EQ(io.Write("hello", 5), 5);
    EXPECT_EQ(io.Position(), 5);
    EXPECT_EQ(io.Write(" world", 6), 6);
    EXPECT_EQ(read_all(io), "hello world");
    EXPECT_EQ(io.Position(), 11);

    // Starting away from the end matters: at 11 a GetSize that left the position at the end would
    // go unnoticed.
    io.Seek(3, SEEK_SET);
    off_t size = 0;
    EXPECT_EQ(io.GetSize(&size), B_OK);
    EXPECT_EQ(size, 11);
    EXPECT_EQ(io.Position(), 3) << "GetSize puts the position back";
    EXPECT_EQ(io.SetSize(2), B_ERROR) << "a stream that cannot be resized says so";
    EXPECT_EQ(io.GetSize(nullptr), B_BAD_VALUE);
}

TEST(BMemoryIO, StaysInsideTheCallersBuffer) {
    char buffer[8] = {};
    BMemoryIO io(buffer, 4);
    off_t size = 0;
    EXPECT_EQ(io.GetSize(&size), B_OK);
    EXPECT_EQ(size, 4);
    // Offset 2 in a buffer of 4 leaves room for two bytes, so only "ab" is written.
    EXPECT_EQ(io.WriteAt(2, "abcdef", 6), 2) << "a write is cut at the buffer's end";
    EXPECT_EQ(std::string(buffer, 4), std::string("\0\0ab", 4));
    EXPECT_EQ(io.WriteAt(4, "x", 1), 0);
    EXPECT_EQ(io.WriteAt(-1, "x", 1), B_BAD_VALUE);

    char out[8];
    EXPECT_EQ(io.ReadAt(3, out, 8), 1);
    EXPECT_EQ(io.ReadAt(4, out, 8), 0);
    EXPECT_EQ(io.Seek(-1, SEEK_SET), B_BAD_VALUE);
    // The end is 4, so the position becomes 3, where one byte is left to read: the 'b' written
    // above.
    EXPECT_EQ(io.Seek(-1, SEEK_END), 3);
    EXPECT_EQ(io.Read(out, 8), 1);
    EXPECT_EQ(out[0], 'b');

    EXPECT_EQ(io.SetSize(2), B_OK);
    EXPECT_EQ(io.ReadAt(2, out, 8), 0);
    EXPECT_EQ(io.SetSize(5), B_BAD_VALUE) << "no larger than the buffer";

    const char text[] = "read only";
    // The cast to const void* picks the constructor for read-only data, and the length 9 leaves
    // out the terminating zero.
    BMemoryIO readOnly(static_cast<const void*>(text), 9);
    EXPECT_EQ(readOnly.WriteAt(0, "X", 1), B_NOT_ALLOWED);
    EXPECT_EQ(readOnly.SetSize(1), B_NOT_ALLOWED);
    EXPECT_EQ(read_all(readOnly), "read only");
}

TEST(BMallocIO, GrowsOnWriteAndFillsGapsWithZeros) {
    for (size_t blockSize : {size_t(1), size_t(7), size_t(256), size_t(0)}) {
        SCOPED_TRACE(blockSize);
        BMallocIO io;
        io.SetBlockSize(blockSize);
        EXPECT_EQ(io.BufferLength(), 0u);
        EXPECT_EQ(io.Write("abc", 3), 3);
        // The text ends at 3 and this byte goes to 10, so offsets 3 to 9 must be zero and the
        // length becomes 11, whatever the block size.
        EXPECT_EQ(io.WriteAt(10, "z", 1), 1);
        ASSERT_EQ(io.BufferLength(), 11u);
        EXPECT_EQ(std::string(static_cast<const char*>(io.Buffer()), 11),
                  std::string("abc\0\0\0\0\0\0\0z", 11));

        std::string big(1000, 'q');
        EXPECT_EQ(io.WriteAt(5, big.data(), big.size()), ssize_t(big.size()));
        EXPECT_EQ(io.BufferLength(), 1005u);
        char out[4];
        EXPECT_EQ(io.ReadAt(1003, out, 4), 2);
        EXPECT_EQ(io.ReadAt(2000, out, 4), 0);

        // The long write began at 5, so the first two bytes are still those of "abc".
        EXPECT_EQ(io.SetSize(2), B_OK);
        EXPECT_EQ(read_all(io), "ab");
        EXPECT_EQ(io.SetSize(0), B_OK);
        EXPECT_EQ(io.Buffer(), nullptr);
        EXPECT_EQ(io.SetSize(-1), B_BAD_VALUE);
        EXPECT_EQ(io.WriteAt(-1, "x", 1), B_BAD_VALUE);
    }
}
