/*
 * Checks the end-cause table and the merging of end requests. Each EndCause has a stable name that
 * ParseEndCause maps back, plus a kind and a readable text. EndKindName gives the words for the
 * three kinds, and Stronger picks which of two pending requests prevails.
 */
#include "core/EndCause.h"
#include "core/EndRequest.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace horavex::core;

namespace {

TEST(EndCause, EveryCauseHasItsOwnNameAndKind) {
    // Among the listed causes, LastStamp alone has the Crash kind and NoEndRecorded alone the
    // Unknown kind; every other cause ends as a logout.
    struct Case {
        EndCause cause;
        const char* name;
        EndKind kind;
        const char* text;
    };
    // The names are the journal's HORAVEX_END_CAUSE: collectors match them, so they never change.
    const Case cases[] = {
        {EndCause::StartingSignal, "starting-signal", EndKind::Logout, "ended while starting"},
        {EndCause::EndSignal, "end-signal", EndKind::Logout, "end signal"},
        {EndCause::Shutdown, "shutdown", EndKind::Logout, "shutdown"},
        {EndCause::WindowsEnded, "windows-ended", EndKind::Logout, "the windows ended"},
        {EndCause::WindowsTimedOut, "windows-timed-out", EndKind::Logout,
         "the windows did not end in time"},
        {EndCause::WindowsWroteEnd, "windows-wrote-end", EndKind::Logout, "written by the windows"},
        {EndCause::LastStamp, "last-stamp", EndKind::Crash, "the last stamp"},
        {EndCause::NoEndRecorded, "no-end-recorded", EndKind::Unknown, "no end was recorded"},
        {EndCause::ServiceStopped, "service-stopped", EndKind::Logout, "the service stopped"},
    };
    // Collecting the names in a set proves no two causes share one, so ParseEndCause can map each
    // name back to a single cause.
    std::set<std::string> names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EndCauseName(c.cause), c.name);
        EXPECT_EQ(ParseEndCause(c.name), c.cause);
        EXPECT_EQ(EndKindOf(c.cause), c.kind);
        EXPECT_EQ(EndCauseText(c.cause), c.text);
        names.insert(c.name);
    }
    EXPECT_EQ(names.size(), std::size(cases));
    // Parsing is an exact, case-sensitive match. A capital letter, a trailing blank, an empty
    // string or a kind name in place of a cause name all give an empty result.
    for (const char* name : {"", "Shutdown", "shutdown ", "logout", "crash"}) {
        EXPECT_FALSE(ParseEndCause(name)) << name;
    }
}

TEST(EndCause, KindNamesAreTheLogsEnds) {
    EXPECT_EQ(EndKindName(EndKind::Logout), "logout");
    EXPECT_EQ(EndKindName(EndKind::Crash), "crash");
    EXPECT_EQ(EndKindName(EndKind::Unknown), "unknown");
}

TEST(EndRequest, TheEndOfTheSessionWinsOverQuit) {
    using R = EndRequest;
    // Stronger ranks SessionEnd over Quit over None and gives the same answer in either argument
    // order.
    const struct {
        R a, b, expected;
    } cases[] = {
        {R::None, R::None, R::None},
        {R::None, R::Quit, R::Quit},
        {R::Quit, R::None, R::Quit},
        {R::Quit, R::SessionEnd, R::SessionEnd},
        {R::SessionEnd, R::Quit, R::SessionEnd},
        {R::SessionEnd, R::None, R::SessionEnd},
        {R::None, R::SessionEnd, R::SessionEnd},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Stronger(c.a, c.b), c.expected);
    }
}

} // namespace
