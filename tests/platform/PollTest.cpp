/*
 * Tests WaitForAny, which returns the ready descriptors from a list in the order given and skips
 * -1 entries. A pipe whose write end is closed counts as ready. The second test has a thread write
 * while the main thread waits with a long timeout.
 */
#include "platform/Poll.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace horavex::platform;

namespace {

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    ~Pipe() {
        for (const int fd : fds) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    int in() const { return fds[0]; }
    void write() const { EXPECT_EQ(::write(fds[1], "x", 1), 1); }
    void closeWriteEnd() {
        ::close(fds[1]);
        // Set to -1 so the destructor does not close it a second time.
        fds[1] = -1;
    }
};

TEST(Poll, TheReadyDescriptorsInTheirOrder) {
    Pipe a, b, c;
    EXPECT_TRUE(WaitForAny({a.in(), b.in(), c.in()}, 0).empty());
    c.write();
    a.write();
    EXPECT_EQ(WaitForAny({a.in(), -1, b.in(), c.in()}, 0), (std::vector<int>{a.in(), c.in()}));
    // A peer gone counts as ready: its reader finds the end.
    b.closeWriteEnd();
    EXPECT_EQ(WaitForAny({-1, b.in()}, 0), std::vector<int>{b.in()});
    EXPECT_TRUE(WaitForAny({-1, -1}, 0).empty());
}

TEST(Poll, WaitsForWhatArrives) {
    Pipe a, b;
    std::thread writer([&b] { b.write(); });
    EXPECT_EQ(WaitForAny({a.in(), b.in()}, 60'000), std::vector<int>{b.in()});
    writer.join();
}

} // namespace
