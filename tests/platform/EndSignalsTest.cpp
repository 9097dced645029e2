#include "platform/EndSignals.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace horavex;
using platform::EndRequest;
using platform::EndSignals;

namespace {

TEST(EndSignals, SignalBeforeTheHandlerObjectExistsWaitsForIt) {
    // Routed first thing in main; the program's object that reads the pipe comes much later.
    ASSERT_TRUE(EndSignals::Route());
    ASSERT_TRUE(EndSignals::Route()); // again: the same pipe, nothing lost
    std::raise(SIGTERM);
    std::raise(SIGINT);
    EndSignals signals;
    EXPECT_EQ(signals.take(), EndRequest::SessionEnd);
    EXPECT_EQ(signals.take(), EndRequest::None);
    std::raise(SIGINT);
    EXPECT_EQ(signals.take(), EndRequest::Quit);
}

// Runs `body` in a child process; its wait status.
template <typename Body> int inChild(Body body) {
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(EndSignals, RestoringTheDefaultsDeliversWhatArrived) {
    // Paths that end without the event loop (a second instance's message) hand the signals back.
    for (int number : {SIGTERM, SIGHUP, SIGINT}) {
        const int status = inChild([number] {
            EndSignals::Route();
            std::raise(number);
            EndSignals::RestoreDefault();
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << number;
        EXPECT_EQ(WTERMSIG(status), number);
    }
    // Nothing arrived: the process goes on, and the next signal takes its default action.
    const int status = inChild([] {
        EndSignals::Route();
        EndSignals::RestoreDefault();
        if (std::signal(SIGTERM, SIG_DFL) != SIG_DFL) {
            ::_exit(3);
        }
        ::_exit(7);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

} // namespace
