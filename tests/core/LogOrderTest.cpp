#include "core/LogOrder.h"
#include "Dates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>

namespace horavex::core {
namespace {

using horavex::testsupport::At;

// Sessions named by letter; the user name holds the letter.
//   A  08:00-17:30 same day      duration 9:30
//   B  22:15-01:10 next day      duration 2:55, logout after midnight
//   C  07:45, logout unknown
//   D  12:00-12:20 crash         duration 0:20, ordered by its recorded end
//   E  09:00, logout unknown     the running session, newest login
//   F  23:00-00:00 a day later   duration 25:00, logout exactly at midnight
SessionLog Table() {
    return {
        {At(2002, 9, 2, 8, 0), At(2002, 9, 2, 17, 30), false, "A"},
        {At(2002, 9, 3, 22, 15), At(2002, 9, 4, 1, 10), false, "B"},
        {At(2002, 9, 4, 7, 45), 0, false, "C"},
        {At(2002, 9, 5, 12, 0), At(2002, 9, 5, 12, 20), true, "D"},
        {At(2002, 9, 6, 9, 0), 0, false, "E"},
        {At(2002, 9, 1, 23, 0), At(2002, 9, 3, 0, 0), false, "F"},
    };
}

std::string Names(const SessionLog& log) {
    std::string names;
    for (const Log& entry : log) {
        names += entry.UserName;
    }
    return names;
}

// `expected` lists the names in order, entries with equal keys grouped in brackets ("[CEF]BDA"):
// the order inside a group is free.
bool MatchesOrder(const std::string& got, const std::string& expected) {
    std::size_t g = 0;
    for (std::size_t e = 0; e < expected.size(); ++e) {
        std::string group(1, expected[e]);
        if (expected[e] == '[') {
            const std::size_t close = expected.find(']', e);
            group = expected.substr(e + 1, close - e - 1);
            e = close;
        }
        std::string part = got.substr(g, group.size());
        std::sort(part.begin(), part.end());
        std::sort(group.begin(), group.end());
        if (part != group) {
            return false;
        }
        g += group.size();
    }
    return g == got.size();
}

struct OrderCase {
    const char* name;
    LogCompare compare;
    const char* order;
};

const OrderCase Orders[] = {
    {"login oldest first", CompareLoginOldestFirst, "FABCDE"},
    {"login newest first", CompareLoginNewestFirst, "EDCBAF"},
    {"login time earliest first", CompareLoginTimeEarliestFirst, "CAEDBF"},
    {"login time latest first", CompareLoginTimeLatestFirst, "FBDEAC"},
    // Unknown logouts have the key of a logout at 00:00.
    {"logout time earliest first", CompareLogoutTimeEarliestFirst, "[CEF]BDA"},
    {"logout time latest first", CompareLogoutTimeLatestFirst, "ADB[CEF]"},
    // Unknown logouts: minus the login, so the newest login is the most negative key.
    {"duration shortest first", CompareDurationShortestFirst, "ECDBAF"},
    {"duration longest first", CompareDurationLongestFirst, "FABDCE"},
};

TEST(LogOrderTest, SortsTheTableInEachOrder) {
    for (const OrderCase& c : Orders) {
        // From several starting orders, so a lucky input order cannot hide a fault.
        SessionLog log = Table();
        for (int round = 0; round < 6; ++round) {
            std::rotate(log.begin(), log.begin() + 1, log.end());
            SessionLog sorted = log;
            if (round % 2 == 1) {
                std::reverse(sorted.begin(), sorted.end());
            }
            SortSessionLog(sorted, c.compare);
            EXPECT_TRUE(MatchesOrder(Names(sorted), c.order))
                << c.name << ": " << Names(sorted) << " instead of " << c.order;
        }
    }
}

TEST(LogOrderTest, ComparisonsReturnMinusOneZeroOrOne) {
    const SessionLog log = Table();
    const Log& a = log[0];
    const Log& c = log[2];
    const Log& e = log[4];
    const Log& f = log[5];
    EXPECT_EQ(CompareLoginNewestFirst(e, a), -1);
    EXPECT_EQ(CompareLoginNewestFirst(a, e), 1);
    EXPECT_EQ(CompareLoginNewestFirst(a, a), 0);
    EXPECT_EQ(CompareLoginOldestFirst(a, e), -1);
    EXPECT_EQ(CompareLoginOldestFirst(e, a), 1);
    // An unknown logout and a logout at midnight share the key 0.
    EXPECT_EQ(CompareLogoutTimeEarliestFirst(c, f), 0);
    EXPECT_EQ(CompareLogoutTimeLatestFirst(c, f), 0);
    EXPECT_EQ(CompareLogoutTimeLatestFirst(a, c), -1);
    EXPECT_EQ(CompareDurationLongestFirst(c, e), -1);
    EXPECT_EQ(CompareDurationShortestFirst(c, e), 1);
    EXPECT_EQ(CompareDurationShortestFirst(e, a), -1);
    // Same time of day on different days.
    Log later = a;
    later.Login += 3;
    EXPECT_EQ(CompareLoginTimeEarliestFirst(a, later), 0);
    EXPECT_EQ(CompareLoginTimeLatestFirst(later, a), 0);
}

TEST(LogOrderTest, LargeLogsComeOutOrderedAndWhole) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> day(36000, 38000), minute(0, 1439), length(0, 3000);
    SessionLog log;
    for (int i = 0; i < 999; ++i) {
        const TDateTime login = day(random) + minute(random) / 1440.0;
        const int minutes = length(random);
        // Some unknown logouts, some crashes, many equal keys.
        const TDateTime logout = minutes % 7 == 0 ? 0 : login + minutes / 1440.0;
        log.push_back({login, logout, minutes % 5 == 0, std::to_string(i)});
    }
    for (const OrderCase& c : Orders) {
        SessionLog sorted = log;
        SortSessionLog(sorted, c.compare);
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            ASSERT_LE(c.compare(sorted[i - 1], sorted[i]), 0) << c.name << " at " << i;
        }
        std::vector<std::string> before, after;
        for (std::size_t i = 0; i < log.size(); ++i) {
            before.push_back(log[i].UserName);
            after.push_back(sorted[i].UserName);
        }
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(before, after) << c.name;
    }
}

TEST(LogOrderTest, DamagedValuesSortLastWithoutBreakingTheSort) {
    // Values read from a damaged store may not be numbers; the sort must stay sound.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const OrderCase& c : Orders) {
        SessionLog log = Table();
        for (int i = 0; i < 40; ++i) {
            log.push_back({nan, nan, false, "x"});
            log.push_back({inf, inf, false, "y"});
            log.push_back(Table()[static_cast<std::size_t>(i % 6)]);
        }
        SortSessionLog(log, c.compare);
        for (std::size_t i = 1; i < log.size(); ++i) {
            ASSERT_LE(c.compare(log[i - 1], log[i]), 0) << c.name << " at " << i;
        }
        // Infinite values give a key that is not a number in every order but the login ones.
        EXPECT_TRUE(log.back().UserName == "x" || log.back().UserName == "y") << c.name;
        EXPECT_NE(log.front().UserName, "x") << c.name;
    }
}

} // namespace
} // namespace horavex::core
