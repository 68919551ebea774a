/*
 * An exception carries a number and its own copy of a text, and both survive changes to the source
 * buffer, copying and a throw.
 */
#include <base/TException.h>

#include <gtest/gtest.h>

#include <cstring>

using vornak::TException;

TEST(TException, KeepsIdentifierAndOwnCopyOfTheText) {
    char buffer[16];
    std::strcpy(buffer, "disk full");
    TException withId(7, buffer);
    TException textOnly(buffer);
    // Changing the buffer after construction exposes an exception that kept only the pointer.
    std::strcpy(buffer, "overwritten");

    EXPECT_EQ(withId.ID(), 7u);
    EXPECT_STREQ(withId.String(), "disk full");
    EXPECT_EQ(textOnly.ID(), 0u);
    EXPECT_STREQ(textOnly.String(), "disk full");

    TException empty(7, "");
    ASSERT_NE(empty.String(), nullptr);
    EXPECT_STREQ(empty.String(), "");
    // A null text reads back as an empty string, so String can be used without a null check.
    TException null(3, nullptr);
    EXPECT_STREQ(null.String(), "");
}

TEST(TException, CopiesOutliveTheOriginal) {
    auto* original = new TException(0xFFFFFFFFu, "boom");
    TException copy(*original);
    delete original;
    EXPECT_EQ(copy.ID(), 0xFFFFFFFFu);
    EXPECT_STREQ(copy.String(), "boom");

    try {
        throw TException(5, "thrown");
    } catch (const TException& caught) {
        EXPECT_EQ(caught.ID(), 5u);
        EXPECT_STREQ(caught.String(), "thrown");
    }
}
