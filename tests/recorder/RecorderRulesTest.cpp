/*
 * Tests the recorder's decision rules as plain functions, with no process, window or clock
 * involved. The cases cover four rules: which step follows when the window process ends, how a
 * text message from the windows changes a WindowReport, how many restarts the budget allows, and
 * how long to wait until the next uptime-minute stamp. Each test builds reports or times by hand,
 * calls one rule, and checks its answer. The table test is the core: it pairs a report, an exit
 * kind, an end request, a record-only flag and a restart permission with one expected Next.
 */
#include "recorder/RecorderRules.h"

#include <gtest/gtest.h>

using namespace horavex::recorder;

namespace {

// logoutWritten is derived, not passed in: it is true only when the run both finished and was
// session-ending. For example, Report(true,true,true,true) gives true, and
// Report(true,true,false,true) gives false.
WindowReport Report(bool up, bool exiting, bool sessionEnding, bool done) {
    WindowReport report;
    report.up = up;
    report.exiting = exiting;
    report.sessionEnding = sessionEnding;
    report.done = done;
    report.logoutWritten = done && sessionEnding;
    return report;
}

TEST(RecorderRules, WhichEndToWriteWhenTheWindowsEnd) {
    const WindowReport running = Report(true, false, false, false);
    const WindowReport loggedOut = Report(true, true, true, true);
    const WindowReport userExit = Report(true, true, false, true);
    const WindowReport diedInWriteBack = Report(true, true, true, false);
    const WindowReport neverUp = Report(false, false, false, false);
    // Report can never build a done, session-ending report with no logout, so this case copies
    // loggedOut and clears logoutWritten by hand.
    WindowReport endingUnwritten = loggedOut; // before it knew the session's start, say
    endingUnwritten.logoutWritten = false;
    struct Case {
        const char* what;
        WindowReport report;
        WindowExit how;
        EndAsked asked;
        bool recordOnly, restartAllowed;
        Next expected;
        // The default keeps the other rows short; only the two display-lost rows that start from
        // neverUp set it.
        bool displayGone = false;
    };
    // The table fixes these rules. A written logout or a user exit stops. A lost display or a kill
    // records the end. A crash restarts while restartAllowed holds and otherwise keeps recording
    // without a window. With recordOnly set, everything but a requested session end keeps
    // recording.
    const Case cases[] = {
        {"logout written by the windows", loggedOut, WindowExit::Exited, EndAsked::None, false,
         false, Next::Stop},
        {"session-ending exit that wrote no logout", endingUnwritten, WindowExit::Exited,
         EndAsked::None, false, false, Next::RecordEndAndStop},
        {"SIGTERM passed on, the windows wrote no logout", endingUnwritten, WindowExit::Exited,
         EndAsked::SessionEnd, false, false, Next::RecordEndAndStop},
        {"Exit dialog: no end", userExit, WindowExit::Exited, EndAsked::None, false, false,
         Next::Stop},
        {"display lost, toolkit's _exit", running, WindowExit::Exited, EndAsked::None, false, false,
         Next::RecordEndAndStop},
        {"killed by SIGKILL", running, WindowExit::Killed, EndAsked::None, false, false,
         Next::RecordEndAndStop},
        {"died during its write-back", diedInWriteBack, WindowExit::Killed, EndAsked::None, false,
         false, Next::RecordEndAndStop},
        {"crash: restarted", running, WindowExit::Crashed, EndAsked::None, false, true,
         Next::Restart},
        {"crash, restarts used up", running, WindowExit::Crashed, EndAsked::None, false, false,
         Next::KeepWithoutWindow},
        {"failed before its display, display there: nothing to add", neverUp, WindowExit::Exited,
         EndAsked::None, false, false, Next::Stop},
        {"display gone while the windows started: the end", neverUp, WindowExit::Exited,
         EndAsked::None, false, false, Next::RecordEndAndStop, true},
        {"--record: display gone while the windows started", neverUp, WindowExit::Exited,
         EndAsked::None, true, false, Next::KeepWithoutWindow, true},
        {"SIGTERM passed on, logout written", loggedOut, WindowExit::Exited, EndAsked::SessionEnd,
         false, false, Next::Stop},
        {"SIGTERM passed on, windows killed before it", running, WindowExit::Killed,
         EndAsked::SessionEnd, false, false, Next::RecordEndAndStop},
        {"SIGTERM before the windows came up", neverUp, WindowExit::Killed, EndAsked::SessionEnd,
         false, false, Next::RecordEndAndStop},
        {"SIGINT passed on: like Exit", userExit, WindowExit::Exited, EndAsked::Quit, false, false,
         Next::Stop},
        {"--record: the windows' exit leaves the recorder", userExit, WindowExit::Exited,
         EndAsked::None, true, false, Next::KeepWithoutWindow},
        {"--record: display lost", running, WindowExit::Exited, EndAsked::None, true, false,
         Next::KeepWithoutWindow},
        {"--record: SIGTERM", running, WindowExit::Killed, EndAsked::SessionEnd, true, false,
         Next::RecordEndAndStop},
    };
    // The case's text is streamed onto any failure, so a failing row is named rather than only its
    // index.
    for (const Case& c : cases) {
        EXPECT_EQ(AfterWindowEnded(c.report, c.how, c.asked, c.recordOnly, c.restartAllowed,
                                   c.displayGone),
                  c.expected)
            << c.what;
    }
}

// Messages are applied in order to one report. ApplyMessage returns false for an unknown word, for
// a flag value other than 0 or 1, and for "done" without its argument. After the unknown message,
// done is still false.
TEST(RecorderRules, MessagesFromTheWindows) {
    WindowReport report;
    EXPECT_TRUE(ApplyMessage(report, "up"));
    EXPECT_TRUE(ApplyMessage(report, "safemode 0"));
    EXPECT_FALSE(report.safeMode);
    EXPECT_TRUE(ApplyMessage(report, "exiting 1"));
    EXPECT_TRUE(ApplyMessage(report, "exiting 0")); // an ending session stays ending
    EXPECT_TRUE(report.sessionEnding);
    EXPECT_FALSE(ApplyMessage(report, "exiting 2"));
    EXPECT_FALSE(ApplyMessage(report, "something new"));
    EXPECT_FALSE(report.done);
    EXPECT_FALSE(ApplyMessage(report, "done"));
    EXPECT_TRUE(ApplyMessage(report, "done 1"));
    // By this point "done 1" has arrived after "exiting 1" marked the session as ending. So both
    // done and logoutWritten are set, and the earlier up and exiting flags still hold.
    EXPECT_TRUE(report.up && report.exiting && report.done && report.logoutWritten);
}

// Three takes in quick succession fill the budget, and a fourth fails. At 1000+WindowMs-1 the
// first take still counts. At exactly 1000+WindowMs it has aged out, so a take succeeds. The
// following take fails again, because the takes at 2000, 3000 and that new one fill the budget.
TEST(RecorderRules, AtMostThreeRestartsInTenMinutes) {
    RestartBudget budget;
    EXPECT_TRUE(budget.take(1'000));
    EXPECT_TRUE(budget.take(2'000));
    EXPECT_TRUE(budget.take(3'000));
    EXPECT_FALSE(budget.take(4'000));
    EXPECT_FALSE(budget.take(1'000 + RestartBudget::WindowMs - 1));
    EXPECT_TRUE(budget.take(1'000 + RestartBudget::WindowMs)); // the first one has aged out
    EXPECT_FALSE(budget.take(1'000 + RestartBudget::WindowMs + 1));
}

// The result is never 0: on an exact minute boundary it returns a full 60000. For example,
// 3,615,250 ms is 15,250 ms into minute 61, which leaves 44,750 ms.
TEST(RecorderRules, TheStampFollowsTheUptimeMinute) {
    EXPECT_EQ(MsUntilNextUptimeMinute(0), 60'000u);
    EXPECT_EQ(MsUntilNextUptimeMinute(59'999), 1u);
    EXPECT_EQ(MsUntilNextUptimeMinute(60'000), 60'000u);
    EXPECT_EQ(MsUntilNextUptimeMinute(3'600'000 + 15'250), 44'750u);
}

} // namespace
