/*
 * Tests the line-based channel over a Unix stream socket pair. Received text is split at newlines,
 * and a partial line is held until its end arrives. Sends fail rather than block or raise SIGPIPE,
 * and release hands back the descriptor still open. The fixture wraps both socket ends as
 * channels. receiveLines polls in bounded rounds, so a failure ends a test rather than hanging it.
 * FromEnvironment is checked against malformed numbers, the wrong descriptor kind and a closed
 * descriptor.
 */
#include "platform/MessageChannel.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace horavex::platform;

namespace {

// Both ends of a socket pair, each a channel (non-blocking, as the recorder's end is).
class MessageChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        int pair[2];
        // Non-blocking ends let send report a full buffer instead of waiting, which the give-up
        // test relies on.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair), 0);
        recorder_ = std::make_unique<MessageChannel>(pair[0]);
        windows_ = std::make_unique<MessageChannel>(pair[1]);
    }
    // Everything that arrives within a generous limit, until `count` lines or the close.
    static std::vector<std::string> receiveLines(MessageChannel& channel, std::size_t count,
                                                 bool& closed) {
        std::vector<std::string> lines;
        closed = false;
        // At most 100 waits of 100 ms each, about ten seconds, before returning whatever arrived.
        for (int rounds = 0; lines.size() < count && !closed && rounds < 100; ++rounds) {
            channel.waitReadable(100);
            for (std::string& line : channel.receive(closed)) {
                lines.push_back(std::move(line));
            }
        }
        return lines;
    }
    void writeRaw(const std::string& text) {
        ASSERT_EQ(::write(windows_->fd(), text.data(), text.size()),
                  static_cast<ssize_t>(text.size()));
    }

    std::unique_ptr<MessageChannel> recorder_;
    std::unique_ptr<MessageChannel> windows_;
};

TEST_F(MessageChannelTest, LinesArriveWholeAndInOrder) {
    bool closed = false;
    EXPECT_TRUE(recorder_->receive(closed).empty());
    EXPECT_FALSE(closed);
    EXPECT_FALSE(recorder_->waitReadable(0));

    // "safe" has no newline, so only "up" is delivered now; "safe" is held and joined with the
    // next write into "safemode 1".
    writeRaw("up\nsafe");
    ASSERT_TRUE(recorder_->waitReadable(10'000));
    EXPECT_EQ(recorder_->receive(closed), std::vector<std::string>{"up"});
    // The two newlines in a row arrive as an empty line, which is kept, not dropped.
    writeRaw("mode 1\n\nexiting 0\n");
    EXPECT_EQ(receiveLines(*recorder_, 3, closed),
              (std::vector<std::string>{"safemode 1", "", "exiting 0"}));

    // More than one read's worth: nothing lost, nothing split.
    std::vector<std::string> sent;
    // Line lengths vary by 0 to 36 dots, so the stream crosses read boundaries at many offsets.
    for (int i = 0; i < 2000; ++i) {
        sent.push_back("line " + std::to_string(i) +
                       std::string(static_cast<std::size_t>(i % 37), '.'));
    }
    std::size_t next = 0;
    std::vector<std::string> received;
    for (int rounds = 0; received.size() < sent.size() && rounds < 10'000; ++rounds) {
        // When send returns false, the same line is retried in a later round after draining the
        // reader, so the test expects a refused send to leave nothing of that line in the stream.
        while (next < sent.size() && windows_->send(sent[next])) {
            ++next;
            if (next % 100 == 0) {
                break; // let the reader catch up
            }
        }
        for (std::string& line : recorder_->receive(closed)) {
            received.push_back(std::move(line));
        }
    }
    EXPECT_EQ(received, sent);
}

TEST_F(MessageChannelTest, ThePeersEndIsSeenAfterItsLastLines) {
    ASSERT_TRUE(windows_->send("done 1"));
    // Destroying the channel closes its end, so the reader gets the pending data first and then
    // the close.
    windows_.reset();
    bool closed = false;
    // Asks for two lines so that the loop keeps reading past the single line until it sees the
    // close.
    EXPECT_EQ(receiveLines(*recorder_, 2, closed), std::vector<std::string>{"done 1"});
    EXPECT_TRUE(closed);
    // Sending to a peer that is gone fails, and raises no SIGPIPE (the test would end).
    EXPECT_FALSE(recorder_->send("up"));
}

TEST_F(MessageChannelTest, SendingGivesUpOnAPeerThatNeverReads) {
    const std::string block(64 * 1024, 'x');
    bool gaveUp = false;
    for (int i = 0; i < 1000 && !gaveUp; ++i) {
        // Nothing reads the other end, so the socket buffer fills and send must return false
        // rather than block; 1000 blocks of 64 KiB bound the attempt.
        gaveUp = !windows_->send(block);
    }
    EXPECT_TRUE(gaveUp);
}

TEST_F(MessageChannelTest, ReleasedDescriptorsStayOpen) {
    // After release the channel holds -1, so destroying it must leave fd open, as the fcntl check
    // below shows.
    const int fd = windows_->release();
    EXPECT_EQ(windows_->fd(), -1);
    windows_.reset();
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    MessageChannel again(fd);
    EXPECT_TRUE(again.send("up"));
    bool closed = false;
    EXPECT_EQ(receiveLines(*recorder_, 1, closed), std::vector<std::string>{"up"});
}

TEST(MessageChannel, TheDescriptorFromTheEnvironment) {
    int pair[2];
    // Without close-on-exec, like a descriptor handed down from a parent, so the last check shows
    // that FromEnvironment sets the flag.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0); // inherited: not close-on-exec
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // A number that was just closed and is not reopened before the check, so it names no open
    // descriptor.
    const int closedFd = ::dup(pipeFds[0]);
    ::close(closedFd);
    struct Case {
        const char* what;
        std::optional<std::string> value;
        int expected;
    };
    const Case cases[] = {
        {"unset", std::nullopt, -1},
        {"empty", "", -1},
        {"not a number", "abc", -1},
        {"trailing text", std::to_string(pair[1]) + "x", -1},
        {"negative", "-3", -1},
        {"too large", "70000", -1},
        {"a pipe", std::to_string(pipeFds[0]), -1},
        {"not open", std::to_string(closedFd), -1},
        {"the socket", std::to_string(pair[1]), pair[1]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.value) {
            ::setenv("HVX_TEST_FD", c.value->c_str(), 1);
        } else {
            ::unsetenv("HVX_TEST_FD");
        }
        // Only the case that names the open socket returns its number; every other case gives -1.
        EXPECT_EQ(MessageChannel::FromEnvironment("HVX_TEST_FD"), c.expected);
    }
    // The window process's own children never get it.
    EXPECT_EQ(::fcntl(pair[1], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    ::unsetenv("HVX_TEST_FD");
    for (const int fd : {pair[0], pair[1], pipeFds[0], pipeFds[1]}) {
        ::close(fd);
    }
}

} // namespace
