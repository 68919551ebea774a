/*
 * Checks which strings BMimeType takes as types, with the static check, the object's own check and
 * InitCheck held to one answer for each string, then how a type splits, compares and is cleared.
 */
#include <storage/MimeType.h>
#include <storage/StorageDefs.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MimeTypeTest, Validity) {
    const struct {
        const char* type;
        bool valid;
    } cases[] = {
        {"audio/x-wav", true},
        {"audio", true},
        {"application/x-vnd.Be-TSKB", true},
        {"text/html", true},
        {"", false},
        {"/wav", false},
        {"audio/", false},
        {"audio/x/wav", false},
        {"audio/x wav", false},
        {"audio/x;wav", false},
        {"audio/\x7f", false},
        {"audio/\xc3\xa9", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BMimeType::IsValid(c.type), c.valid) << c.type;
        BMimeType type(c.type);
        EXPECT_EQ(type.IsValid(), c.valid) << c.type;
        EXPECT_EQ(type.InitCheck(), c.valid ? status_t(B_OK) : status_t(B_BAD_VALUE)) << c.type;
    }
    EXPECT_FALSE(BMimeType::IsValid(nullptr));
    // The slash and everything else count towards the limit: 2 + (B_MIME_TYPE_LENGTH - 3) is
    // B_MIME_TYPE_LENGTH - 1 characters, which leaves one byte for the closing zero. One more 'b'
    // must be refused.
    std::string longest = "a/" + std::string(B_MIME_TYPE_LENGTH - 3, 'b');
    EXPECT_TRUE(BMimeType::IsValid(longest.c_str()));
    EXPECT_FALSE(BMimeType::IsValid((longest + "b").c_str()));
}

TEST(MimeTypeTest, SupertypeAndComparison) {
    BMimeType wav("audio/x-WAV");
    ASSERT_EQ(wav.InitCheck(), B_OK);
    EXPECT_STREQ(wav.Type(), "audio/x-WAV");
    EXPECT_FALSE(wav.IsSupertypeOnly());
    BMimeType super;
    ASSERT_EQ(wav.GetSupertype(&super), B_OK);
    EXPECT_STREQ(super.Type(), "audio");
    EXPECT_TRUE(super.IsSupertypeOnly());
    // A type without a slash has no supertype, even when source and result are one object.
    EXPECT_EQ(super.GetSupertype(&super), B_BAD_VALUE);

    EXPECT_TRUE(wav == "AUDIO/x-wav");
    EXPECT_TRUE(wav == BMimeType("audio/x-wav"));
    EXPECT_TRUE(wav != BMimeType("audio/x-aiff"));

    BMimeType unset;
    EXPECT_EQ(unset.InitCheck(), B_NO_INIT);
    EXPECT_EQ(unset.Type(), nullptr);
    // A refused SetTo clears the earlier type instead of keeping it.
    wav.SetTo("bad type");
    EXPECT_EQ(wav.Type(), nullptr);
}

} // namespace
