#pragma once
// Flattened messages as byte strings, to compare messages or write them as fixtures.

#include <app/Message.h>
#include <support/Errors.h>

#include <gtest/gtest.h>

#include <string>

/// The bytes Flatten writes for message; a failing Flatten fails the calling test.
inline std::string flat(const BMessage& message) {
    std::string bytes(size_t(message.FlattenedSize()), '\0');
    EXPECT_EQ(message.Flatten(bytes.data(), ssize_t(bytes.size())), B_OK);
    return bytes;
}
