/*
 * Exercises starting a child program, waiting for it, signalling it, replacing the current process
 * and naming signals. Most cases run small `/bin/sh` scripts that write lines on the channel
 * descriptor whose number they find in a named environment variable. The parent reads those lines
 * through a MessageChannel until the child closes its end, then reaps the child with WaitChild and
 * checks how it ended. Tests that change the process's environment, signal dispositions or signal
 * mask set them back before they return.
 */
#include "platform/ChildProcess.h"

#include "platform/MessageChannel.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace horavex::platform;

namespace {

// The lines a child writes on its channel until it closes it; the wait is bounded, generously.
std::vector<std::string> linesUntilClosed(int fd) {
    MessageChannel channel(fd);
    std::vector<std::string> lines;
    bool closed = false;
    // 600 rounds of at most 100 ms each bound the wait to about a minute, but the loop stops at
    // the first round that reports the channel closed.
    for (int rounds = 0; !closed && rounds < 600; ++rounds) {
        channel.waitReadable(100);
        // Lines that arrive in the same round as the close are still kept, because they are stored
        // before `closed` ends the loop.
        for (std::string& line : channel.receive(closed)) {
            lines.push_back(std::move(line));
        }
    }
    EXPECT_TRUE(closed) << "the child never closed its channel";
    return lines;
}

// Starts `/bin/sh -c script` with the channel in $CHANNEL.
std::optional<StartedChild>
startShell(const std::string& script,
           const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    std::string error;
    // The environment override applies to the child alone, and the child learns its channel
    // descriptor from `CHANNEL`.
    auto child = StartChild("/bin/sh", {"sh", "-c", script}, environment, "CHANNEL", error);
    EXPECT_TRUE(child) << error;
    return child;
}

TEST(ChildProcess, TheChildGetsItsArgumentsEnvironmentAndChannel) {
    ::setenv("HVX_GIVEN", "the parent's", 1);
    ::setenv("HVX_KEPT", "kept", 1);
    ::setenv("CHANNEL", "999", 1); // a stale value from the parent's own start: replaced
    std::string error;
    // With `sh -c`, the word after the script becomes `$0` and the next one `$1`, so "zero" and
    // "two words" come back as the first two fields. The stale `CHANNEL=999` must be replaced by
    // the real descriptor, or the printf would go to a descriptor the child does not have and no
    // line would arrive.
    const auto child = StartChild(
        "/bin/sh",
        {"sh", "-c", R"(printf '%s|%s|%s|%s\n' "$0" "$1" "$HVX_GIVEN" "$HVX_KEPT" >&"$CHANNEL")",
         "zero", "two words"},
        {{"HVX_GIVEN", "the child's"}}, "CHANNEL", error);
    ASSERT_TRUE(child) << error;
    // The one line shows three things: the override of HVX_GIVEN reached the child, HVX_KEPT was
    // inherited unchanged, and the quoted argument stayed one word.
    EXPECT_EQ(linesUntilClosed(child->channelFd),
              std::vector<std::string>{"zero|two words|the child's|kept"});
    // The child is reaped only after its channel has closed, so the wait does not race the output.
    const ChildStatus status = WaitChild(child->pid);
    EXPECT_EQ(status.how, ChildStatus::How::Exited);
    EXPECT_EQ(status.code, 0);
    EXPECT_STREQ(std::getenv("HVX_GIVEN"), "the parent's"); // only the child's changed
    ::unsetenv("HVX_GIVEN");
    ::unsetenv("HVX_KEPT");
    ::unsetenv("CHANNEL");
}

TEST(ChildProcess, AProgramThatCannotRunIsReportedByTheStart) {
    std::string error;
    // On failure StartChild returns an empty optional and fills `error` with "path: system
    // message".
    EXPECT_FALSE(StartChild("/nonexistent/horavex-gui", {"horavex-gui"}, {}, "CHANNEL", error));
    EXPECT_EQ(error, "/nonexistent/horavex-gui: No such file or directory");
    // The failed child was reaped.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(ChildProcess, HowTheChildEnded) {
    struct Case {
        const char* script;
        ChildStatus::How how;
        int code;
        int signal;
    };
    // `ulimit -c 0` keeps the shell from writing a core file. SIGSEGV and SIGABRT are expected as
    // Crashed and SIGTERM and SIGKILL as Killed. `code` stays 0 for a signalled child and `signal`
    // stays 0 for one that exited.
    const Case cases[] = {
        {"exit 3", ChildStatus::How::Exited, 3, 0},
        {"exit 0", ChildStatus::How::Exited, 0, 0},
        {"ulimit -c 0; kill -SEGV $$", ChildStatus::How::Crashed, 0, SIGSEGV},
        {"ulimit -c 0; kill -ABRT $$", ChildStatus::How::Crashed, 0, SIGABRT},
        {"kill -TERM $$", ChildStatus::How::Killed, 0, SIGTERM},
        {"kill -KILL $$", ChildStatus::How::Killed, 0, SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const auto child = startShell(c.script);
        ASSERT_TRUE(child);
        // These scripts never write, so the channel end is only closed after the wait, to release
        // the descriptor.
        const ChildStatus status = WaitChild(child->pid);
        ::close(child->channelFd);
        EXPECT_EQ(status.how, c.how);
        EXPECT_EQ(status.code, c.code);
        EXPECT_EQ(status.signal, c.signal);
    }
}

TEST(ChildProcess, SignalsReachTheChildWhateverTheParentDoesWithThem) {
    // The recorder routes its end signals into a pipe (and a test may block them): the window
    // process starts with their default actions all the same.
    struct sigaction ignore {};
    // Ignored dispositions and a blocked mask both carry over into an exec'd program, so the child
    // dies from each signal only if StartChild resets them there.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousTerm {};
    struct sigaction previousInt {};
    ::sigaction(SIGTERM, &ignore, &previousTerm);
    ::sigaction(SIGINT, &ignore, &previousInt);
    sigset_t blocked;
    sigset_t previousMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);

    // Each ChildSignal is paired with the signal number the child is expected to die of.
    const struct {
        ChildSignal sent;
        int received;
    } cases[] = {{ChildSignal::Terminate, SIGTERM},
                 {ChildSignal::Interrupt, SIGINT},
                 {ChildSignal::Hangup, SIGHUP},
                 {ChildSignal::Kill, SIGKILL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(SignalName(c.received));
        // It says it runs, then waits for the signal.
        const auto child = startShell(R"(echo running >&"$CHANNEL"; exec sleep 600)");
        ASSERT_TRUE(child);
        MessageChannel channel(child->channelFd);
        std::vector<std::string> lines;
        bool closed = false;
        // Sending only after "running" arrives means the script has started. `exec sleep` keeps
        // the same pid, so the signal lands on `sleep` rather than on a shell that could handle
        // it.
        for (int rounds = 0; lines.empty() && !closed && rounds < 600; ++rounds) {
            channel.waitReadable(100);
            lines = channel.receive(closed);
        }
        ASSERT_EQ(lines, std::vector<std::string>{"running"});
        EXPECT_TRUE(SignalChild(child->pid, c.sent));
        const ChildStatus status = WaitChild(child->pid);
        EXPECT_EQ(status.how, ChildStatus::How::Killed);
        EXPECT_EQ(status.signal, c.received);
        // Once WaitChild has reaped the child, a further SignalChild on its pid returns false.
        EXPECT_FALSE(SignalChild(child->pid, c.sent)); // reaped: gone
    }

    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::sigaction(SIGINT, &previousInt, nullptr);
}

TEST(ChildProcess, ReplacingTheProcessHandsOnTheChannel) {
    for (const bool withChannel : {true, false}) {
        SCOPED_TRACE(withChannel ? "with a channel" : "without");
        int pair[2];
        // Close-on-exec and non-blocking, as the recorder's channel is.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair), 0);
        int out[2]; // where the new program reports, when it has no channel
        ASSERT_EQ(::pipe(out), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child branch stands in for a process that replaces itself. ReplaceProcess only comes
        // back when the exec fails, hence the `_exit(127)` after it.
        if (pid == 0) {
            ::close(pair[0]);
            ::close(out[0]);
            ::setenv("HVX_CHANNEL", "stale", 1);
            ::setenv("HVX_OUT", std::to_string(out[1]).c_str(), 1);
            // The new program writes on the channel it was handed (open across the exec although
            // made close-on-exec), else where it is told to.
            const std::string script =
                R"(if [ "${HVX_CHANNEL-unset}" = unset ]; then fd=$HVX_OUT; else fd=$HVX_CHANNEL; fi;)"
                R"( printf '%s|%s\n' "$HVX_GIVEN" "${HVX_CHANNEL-unset}" >&"$fd")";
            // With a descriptor, the script finds it in HVX_CHANNEL and can write on it even
            // though the socket was created close-on-exec. With -1, the stale HVX_CHANNEL is
            // removed, so the script takes the pipe from HVX_OUT, which is not close-on-exec.
            ReplaceProcess("/bin/sh", {"sh", "-c", script}, {{"HVX_GIVEN", "given"}}, "HVX_CHANNEL",
                           withChannel ? pair[1] : -1);
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(pair[1]);
        // fork copies the descriptor table, so the number the replaced program reports equals the
        // parent's `pair[1]`.
        const std::string expected =
            withChannel ? "given|" + std::to_string(pair[1]) : std::string("given|unset");
        if (withChannel) {
            ::close(out[0]);
            EXPECT_EQ(linesUntilClosed(pair[0]), std::vector<std::string>{expected});
        } else {
            ::close(pair[0]);
            char text[128] = {};
            std::size_t got = 0;
            // Reading stops at end of file, which only comes once every write end is closed: the
            // parent's copy was closed above, and the child's closes when it exits. One byte of
            // the buffer is left spare.
            for (ssize_t n; (n = ::read(out[0], text + got, sizeof text - 1 - got)) > 0;) {
                got += static_cast<std::size_t>(n);
            }
            ::close(out[0]);
            EXPECT_EQ(std::string(text, got), expected + "\n");
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // Exit status 0 means the script's final printf succeeded, since sh exits with the status
        // of its last command.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

TEST(ChildProcess, AReplacementThatCannotRunSaysWhy) {
    // On failure ReplaceProcess returns the reason, and the calling process carries on.
    EXPECT_EQ(ReplaceProcess("/nonexistent/horavex-gui", {"horavex-gui"}, {}, "HVX_UNUSED", -1),
              "/nonexistent/horavex-gui: No such file or directory");
}

TEST(ChildProcess, SignalNames) {
    EXPECT_EQ(SignalName(SIGSEGV), "SIGSEGV");
    EXPECT_EQ(SignalName(SIGKILL), "SIGKILL");
    // A number with no known name falls back to "signal N".
    EXPECT_EQ(SignalName(999), "signal 999");
}

} // namespace
