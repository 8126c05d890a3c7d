#include "zvplatform/errno_text.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(ErrnoText, NamesKnownErrorsAndNumbersUnknownOnes)
{
    EXPECT_EQ(zv::platform::errnoText(ENOENT), "No such file or directory");
    EXPECT_EQ(zv::platform::errnoText(EACCES), "Permission denied");
    // No shared "Unknown error" buffer: the number stays in the text.
    EXPECT_EQ(zv::platform::errnoText(99999), "error 99999");
    EXPECT_EQ(zv::platform::errnoText(-1), "error -1");
}

} // namespace
