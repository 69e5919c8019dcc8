// What a library command says when it fails: the cause in words a person can act on.

#include "tools/quaspect/library_session.h"
#include "tools/quaspect/registration.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

TEST(LibrarySession, RunningOutOfMemorySaysSo) {
    ASSERT_EQ(tool__ensure_registered(), S_OK);
    testing::internal::CaptureStderr();
    const int status = tool__with_library("the image could not be converted",
                                          []() -> int { throw std::bad_alloc(); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "quaspect: the image could not be converted: out of memory\n");
}
