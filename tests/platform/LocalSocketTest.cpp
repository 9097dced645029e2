/*
 * Tests the local socket helpers against a path in a temporary folder. The fixture's `listen`
 * opens the listener and TearDown closes it when `listen` ran. Clients connect with ConnectLocal
 * and the listener hands out connections with AcceptLocal, which does not block. Messages pass
 * through MessageChannel, and RemoveLocal deletes the socket file.
 */
#include "platform/LocalSocket.h"

#include "TempDir.h"
#include "platform/MessageChannel.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace horavex;
using namespace horavex::platform;

namespace {

class LocalSocketTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (listening_ >= 0) {
            CloseDescriptor(listening_);
        }
    }
    void listen() {
        std::string error;
        listening_ = ListenLocal(path_, error);
        ASSERT_GE(listening_, 0) << error;
    }
    // A connection already waiting may take a moment to show on the listening socket.
    int acceptWithin() {
        // Up to 100 rounds of 100 ms. The listening socket turns readable once a connection is
        // pending, and the loop then accepts it.
        for (int rounds = 0; rounds < 100; ++rounds) {
            const int fd = AcceptLocal(listening_);
            if (fd >= 0) {
                return fd;
            }
            MessageChannel probe(::dup(listening_));
            probe.waitReadable(100);
        }
        return -1;
    }

    testsupport::TempDir dir_;
    std::string path_ = dir_.file("registry.db.sock");
    int listening_ = -1;
};

TEST_F(LocalSocketTest, AProcessOfTheUserReachesTheListener) {
    EXPECT_EQ(ConnectLocal(path_), -1); // nothing listens yet
    listen();
    // With no connection pending, AcceptLocal returns -1 at once instead of blocking.
    EXPECT_EQ(AcceptLocal(listening_), -1); // nobody waiting: no wait either
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // Mode 0600 lets only the owning user connect.
    EXPECT_EQ(info.st_mode & 0777, 0600U);

    MessageChannel client(ConnectLocal(path_));
    ASSERT_GE(client.fd(), 0);
    const int accepted = acceptWithin();
    ASSERT_GE(accepted, 0);
    MessageChannel server(accepted);
    // Accepted connections come back close-on-exec and non-blocking, and client connections
    // close-on-exec.
    EXPECT_EQ(::fcntl(accepted, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_NE(::fcntl(accepted, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(::fcntl(client.fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

    ASSERT_TRUE(client.send("attach 4242"));
    ASSERT_TRUE(server.waitReadable(10'000));
    bool closed = false;
    EXPECT_EQ(server.receive(closed), std::vector<std::string>{"attach 4242"});

    // Removing the file stops new connections even though the listener is still open.
    RemoveLocal(path_);
    EXPECT_NE(::access(path_.c_str(), F_OK), 0);
    EXPECT_EQ(ConnectLocal(path_), -1);
}

TEST_F(LocalSocketTest, AnOldSocketFileIsReplaced) {
    { std::ofstream(path_) << "left by a process that was killed"; }
    // A plain file at the path does not stop ListenLocal, and the new socket answers.
    listen();
    MessageChannel client(ConnectLocal(path_));
    EXPECT_GE(client.fd(), 0);
}

TEST_F(LocalSocketTest, PathsThatCannotBeASocketAreReported) {
    std::string error;
    // 120 characters plus the folder exceed the capacity of a socket address, which is reported
    // rather than cut short.
    const std::string tooLong = dir_.path() + "/" + std::string(120, 'x');
    EXPECT_EQ(ListenLocal(tooLong, error), -1);
    EXPECT_EQ(error, tooLong + ": the path is too long for a socket");
    EXPECT_EQ(ConnectLocal(tooLong), -1);
    const std::string missingFolder = dir_.file("missing/registry.db.sock");
    EXPECT_EQ(ListenLocal(missingFolder, error), -1);
    EXPECT_EQ(error, missingFolder + ": No such file or directory");
}

TEST_F(LocalSocketTest, AnotherUsersConnectionIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    listen();
    // Open to all here, so only the peer check stands in the way.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path_.c_str(), 0666), 0);
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(done[0]);
        if (::setuid(65534) != 0) {
            ::_exit(2);
        }
        const int fd = ConnectLocal(path_);
        if (fd < 0) {
            ::_exit(3);
        }
        // Connected: the other side ends it at once.
        char byte;
        // A read of 0 means the listener closed the connection, which is the only outcome that
        // exits 0.
        const ssize_t n = ::read(fd, &byte, 1);
        ::_exit(n == 0 ? 0 : 4);
    }
    ::close(done[1]);
    ::close(done[0]);
    // Its connection is accepted and closed, never handed on.
    int refused = 0;
    for (int rounds = 0; rounds < 100 && refused == 0; ++rounds) {
        MessageChannel probe(::dup(listening_));
        if (probe.waitReadable(100)) {
            // The pending connection from the other user is taken and closed, so AcceptLocal hands
            // nothing out and returns -1.
            EXPECT_EQ(AcceptLocal(listening_), -1);
            refused = 1;
        }
    }
    EXPECT_EQ(refused, 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
