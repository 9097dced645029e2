#pragma once

#include "core/DateTime.h"
#include "core/LocaleInfo.h"
#include "core/Log.h"
#include "store/BootLogins.h"
#include "store/StoredSessions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace horavex::report {

enum class ReportFormat { Text, Csv, Json };

// How a session ended, as the report names it.
enum class EndKind { Logout, Crash, Unknown, Running };
const char* EndKindName(EndKind kind); // "logout", "crash", "unknown", "running"

// One line of the session report.
struct SessionRow {
    core::Log entry;
    int slot = 0;
    EndKind end = EndKind::Unknown;
    // Seconds from the login to the logout (or to now for the running session), on the time
    // line: a session across a change to or from summer time lasts what the clocks say in UTC.
    // Nothing when the end is unknown or lies before the login.
    std::optional<std::int64_t> durationSeconds;
    // The login's and the end's instants kept in the slot, each only when it is an instant of
    // the stored local reading (a value left from an earlier end is not).
    store::SlotUtc utc;
    // The people's logins within the session's boot, oldest first, when they were read.
    std::vector<store::BootLogin> logins;
};

// The report's rows, newest login first (equal logins keep slot order). The running session
// is found as start-up finds it: the entry that carries the running boot's id, else one whose
// login is the running boot's start (`startupTime`) and that carries no other boot's id; it is
// shown running when it has no clean end yet (a safe-mode stamp is only its last sign of life),
// and its duration runs to `now`.
std::vector<SessionRow> BuildSessionRows(const std::vector<store::StoredSession>& sessions,
                                         core::TDateTime startupTime,
                                         const std::string& currentBootId, core::TDateTime now);

// A row for an entry, its end kind taken from the entry alone. With the slot's instants its
// times and duration follow them: in the hour a change from summer time repeats, the local
// reading alone cannot tell which of the two passes it was.
SessionRow RowOfEntry(const core::Log& entry, int slot, const store::SlotUtc& utc = {});

// The rows in one of the three formats:
//  - text: a table in UTF-8 that reads like the log grid (day, date, login, logout, duration
//    as hours:minutes, then end, user and slot), one line per session;
//  - CSV (RFC 4180, CR LF line ends): a header line, then login, logout, end, user,
//    duration_seconds, slot;
//  - JSON: one array of objects with the same keys; an unknown logout or duration is null; and
//    "logins": the row's logins, each with session, uid, user, from, to (null while it lasts),
//    tty, seat and remote_host.
// With `withLogins`, the text table has a line under each session for each of its logins
// (from, to, duration, "login" and where: "from" the remote host, else the tty, else the seat;
// and the user). CSV has no logins.
std::string FormatSessionRows(const std::vector<SessionRow>& rows, ReportFormat format,
                              const core::LocaleInfo& locale, bool withLogins = false);

// Lays out a text table: columns padded to their widest cell (counted in characters, not
// bytes), two blanks apart, a line of dashes under the header, no blanks at line ends.
std::string TextTable(const std::vector<std::vector<std::string>>& lines);

// One CSV field: quoted (quotes doubled) when it holds a comma, a quote, CR or LF.
std::string CsvField(const std::string& text);

} // namespace horavex::report
