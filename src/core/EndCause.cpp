/*
 * Maps each end cause to its stable journal name, the kind of end it records and its message
 * words, all through one table. Lookups by cause scan the table for the matching row;
 * ParseEndCause scans it the other way, by name.
 */
#include "EndCause.h"

#include <array>

namespace horavex::core {

namespace {

struct Row {
    EndCause cause;
    std::string_view name;
    EndKind kind;
    std::string_view text;
};

// The nine rows cover the nine causes once each; the names here are exactly what ParseEndCause
// accepts, so renaming one changes what it parses.
constexpr std::array<Row, 9> Causes{{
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
}};

const Row& rowOf(EndCause cause) {
    for (const Row& row : Causes) {
        if (row.cause == cause) {
            return row;
        }
    }
    return Causes.back(); // not reached: every cause has its row (the tests check it)
}

} // namespace

std::string_view EndCauseName(EndCause cause) {
    return rowOf(cause).name;
}

std::optional<EndCause> ParseEndCause(std::string_view name) {
    for (const Row& row : Causes) {
        // The comparison is exact and case-sensitive: "Shutdown" or " shutdown" is not found.
        if (row.name == name) {
            return row.cause;
        }
    }
    return std::nullopt;
}

EndKind EndKindOf(EndCause cause) {
    return rowOf(cause).kind;
}

std::string_view EndKindName(EndKind kind) {
    switch (kind) {
    case EndKind::Logout:
        return "logout";
    case EndKind::Crash:
        return "crash";
    case EndKind::Unknown:
        return "unknown";
    }
    // Reached only for a value outside the three enumerators, which then reads as unknown.
    return "unknown";
}

std::string_view EndCauseText(EndCause cause) {
    return rowOf(cause).text;
}

} // namespace horavex::core
