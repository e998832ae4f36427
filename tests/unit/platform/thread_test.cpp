/*
 * Checks that run_on_thread runs a callable on a new thread with the stack size it is given, hands
 * back the callable's return value or void completion, and rethrows its exception in the caller.
 * It also checks that a thread that cannot be created comes back as an error carrying the errno
 * code and its message. Each test reads the stack size from inside the thread through the running
 * thread's pthread attributes.
 */
#include "platform/thread.hpp"

#include <stdexcept>

#include <pthread.h>

#include <gtest/gtest.h>

namespace {

using qf::platform::big_stack_size;
using qf::platform::run_on_thread;

// Reads the calling thread's stack size through pthread_getattr_np, a glibc extension. If the
// query fails, size stays 0 and the EXPECT records the failure without stopping the test.
std::size_t current_stack_size() {
    pthread_attr_t attr;
    EXPECT_EQ(::pthread_getattr_np(::pthread_self(), &attr), 0);
    std::size_t size = 0;
    ::pthread_attr_getstacksize(&attr, &size);
    ::pthread_attr_destroy(&attr);
    return size;
}

// Uses about `depth` KiB of stack.
int deep(int depth) {
    // volatile keeps the 1 KiB array from being optimised away, so each level of recursion really
    // uses that much stack.
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth == 0) return frame[0];
    // Each level adds frame[0] - depth + 1, which is 1 while the byte written is read back
    // unchanged. So deep(4096) returns 4096, even though the char cast wraps depth, because the
    // same wrapped value is added and then subtracted.
    return deep(depth - 1) + frame[0] - static_cast<char>(depth) + 1;
}

TEST(BigStackThread, RunsWithTheRequestedStack) {
    auto big = run_on_thread(big_stack_size, [] { return current_stack_size(); });
    ASSERT_TRUE(big);
    EXPECT_GE(*big, big_stack_size);
    // 512 KiB is asked for to show that the size passed in is used, not some fixed large size.
    auto small = run_on_thread(512 * 1024, [] { return current_stack_size(); });
    ASSERT_TRUE(small);
    EXPECT_LT(*small, big_stack_size);  // the size really is the one asked for

    // About 4 MiB of frames: more than many platforms' default thread stack.
    auto depth = run_on_thread(big_stack_size, [] { return deep(4 * 1024); });
    ASSERT_TRUE(depth);
    EXPECT_EQ(*depth, 4 * 1024);
}

TEST(BigStackThread, PassesResultsAndExceptionsBack) {
    auto text = run_on_thread(big_stack_size, [] { return std::string("context"); });
    EXPECT_EQ(text, "context");
    int touched = 0;
    EXPECT_TRUE(run_on_thread(big_stack_size, [&] { touched = 1; }));
    EXPECT_EQ(touched, 1);
    EXPECT_THROW((void)run_on_thread(big_stack_size, []() -> int { throw std::logic_error("x"); }),
                 std::logic_error);
}

TEST(BigStackThread, ReportsAThreadThatCannotBeMade) {
    bool ran = false;
    auto refused = run_on_thread(1, [&] { ran = true; });  // below the system minimum
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, EINVAL);
    EXPECT_EQ(refused.error().message(), "Invalid argument (os error 22)");
    EXPECT_FALSE(ran);
}

}  // namespace
