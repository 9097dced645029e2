/*
 * Turns stored sessions into report rows and renders them as a text table, CSV or JSON. RowOfEntry
 * derives a row's end kind, its UTC instants (kept only when they agree with the local readings)
 * and its duration. BuildSessionRows marks the running session, by boot id first and then by
 * startup time, and sorts the rows newest first. FormatSessionRows picks the renderer. The text
 * table aligns columns by UTF-8 code point count, and CSV fields are quoted by CsvField.
 */
#include "SessionTable.h"

#include "core/DateTimeFormat.h"
#include "core/JsonWriter.h"
#include "core/UtcInstant.h"
#include "platform/BootId.h"
#include "platform/LocalTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace horavex::report {

const char* EndKindName(EndKind kind) {
    // Unknown, and any value outside the enum, fall through to "unknown" after the switch.
    switch (kind) {
    case EndKind::Logout:
        return "logout";
    case EndKind::Crash:
        return "crash";
    case EndKind::Running:
        return "running";
    case EndKind::Unknown:
        break;
    }
    return "unknown";
}

namespace {

// Milliseconds since 1970 of a local reading: its instant when given, else by the zone's rules.
std::optional<std::int64_t> InstantMs(core::TDateTime local, std::optional<std::int64_t> instant) {
    if (instant) {
        // A stored instant is in seconds; the result is in milliseconds.
        return *instant * 1000;
    }
    const auto resolved = platform::ResolveLocalDateTime(local);
    return resolved ? std::optional<std::int64_t>(resolved->unixMs) : std::nullopt;
}

std::optional<std::int64_t> SecondsBetween(core::TDateTime from, core::TDateTime to,
                                           std::optional<std::int64_t> fromInstant = {},
                                           std::optional<std::int64_t> toInstant = {}) {
    const auto start = InstantMs(from, fromInstant);
    const auto end = InstantMs(to, toInstant);
    // Nothing is returned when either end cannot be resolved, or when the end precedes the start
    // (for example, after the clock was set back).
    if (!start || !end || *end < *start) {
        return std::nullopt;
    }
    // Truncates toward zero: 90'500 ms gives 90 s.
    return (*end - *start) / 1000;
}

// The instant when the local reading at it is `local` (to the second); else nothing.
std::optional<std::int64_t> InstantOfReading(core::TDateTime local,
                                             std::optional<std::int64_t> instant) {
    // A zero reading counts as absent.
    if (!instant || local == 0) {
        return std::nullopt;
    }
    const core::TDateTime reading = platform::LocalDateTimeFromUnixMs(*instant * 1000);
    // TDateTime counts days, so the difference is scaled to seconds. A 1-second gap is accepted,
    // while a stored instant one hour off (a zone change) is dropped, and callers then resolve the
    // local reading instead.
    return std::abs(reading - local) * 86400.0 < 1.5 ? instant : std::nullopt;
}

EndKind EndOf(const core::Log& entry) {
    // A zero logout means the end is unknown, whatever Crash says.
    if (entry.Logout == 0) {
        return EndKind::Unknown;
    }
    return entry.Crash ? EndKind::Crash : EndKind::Logout;
}

// Hours (all of them, days not dropped) and minutes: "26:05".
std::string HoursMinutes(std::int64_t seconds) {
    char text[32];
    // For example, 94'000 s gives 26 hours and 400 s left, which is 6 minutes: "26:06".
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds % 3600 / 60));
    return text;
}

std::size_t Utf8Length(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // Continuation bytes (10xxxxxx) are not counted, so "é" (two bytes) counts as one.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Where a login came in: "from" the remote host, else its tty, else its seat.
std::string LoginPlace(const store::BootLogin& login) {
    if (!login.remoteHost.empty()) {
        return "from " + login.remoteHost;
    }
    // When tty and seat are both empty, this returns empty, and the table then prints plain
    // "login".
    return !login.tty.empty() ? login.tty : login.seat;
}

core::TDateTime LocalOfUs(std::int64_t us) {
    return platform::LocalDateTimeFromUnixMs(us / 1000);
}

// An instant as the local time then with its offset, "2026-03-29T01:30:00+01:00". Taken from
// the instant itself: no reading of a local time needs resolving (the logins are many).
std::string IsoOfInstantUs(std::int64_t us) {
    // Floor division, so an instant before 1970 does not round toward zero.
    const std::int64_t seconds = us / 1'000'000 - (us % 1'000'000 < 0 ? 1 : 0);
    const core::TDateTime value = platform::LocalDateTimeFromUnixMs(seconds * 1000);
    const core::DateParts date = core::DecodeDate(value);
    const core::TimeParts time = core::DecodeTime(value);
    // The offset is in seconds. For example, 3600 gives "+01:00" and -9000 gives "-02:30".
    const int offset = core::UtcOffsetAt(value, seconds);
    const int magnitude = offset < 0 ? -offset : offset;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", date.year,
                  date.month, date.day, time.hour, time.minute, time.second, offset < 0 ? '-' : '+',
                  magnitude / 3600, magnitude % 3600 / 60);
    return text;
}

std::string TextRows(const std::vector<SessionRow>& rows, const core::LocaleInfo& locale,
                     bool withLogins) {
    std::vector<std::vector<std::string>> lines;
    // Login lines reuse these eight columns, leaving Day, Date and Slot empty.
    lines.push_back({"Day", "Date", "Login", "Logout", "Duration", "End", "User", "Slot"});
    for (const SessionRow& row : rows) {
        const core::Log& e = row.entry;
        std::string logout;
        if (row.end == EndKind::Unknown) {
            logout = "??";
        } else if (row.end != EndKind::Running) {
            logout = core::FormatDateTime("hh:mm", e.Logout, locale);
        }
        lines.push_back({core::FormatDateTime("dddd", e.Login, locale),
                         core::FormatDateTime("d mmmm yyyy", e.Login, locale),
                         core::FormatDateTime("hh:mm", e.Login, locale), logout,
                         row.durationSeconds ? HoursMinutes(*row.durationSeconds) : "??",
                         EndKindName(row.end), e.UserName,
                         row.slot < 0 ? "" : std::to_string(row.slot)});
        if (!withLogins) {
            continue;
        }
        for (const store::BootLogin& login : row.logins) {
            const std::string place = LoginPlace(login);
            std::string duration;
            // A duration is shown only for a closed login whose end is not before its start.
            if (login.toUs >= login.fromUs && login.toUs != 0) {
                duration = HoursMinutes((login.toUs - login.fromUs) / 1'000'000);
            }
            lines.push_back({"", "", core::FormatDateTime("hh:mm", LocalOfUs(login.fromUs), locale),
                             login.toUs == 0
                                 ? ""
                                 : core::FormatDateTime("hh:mm", LocalOfUs(login.toUs), locale),
                             duration, place.empty() ? "login" : "login " + place, login.user, ""});
        }
    }
    return TextTable(lines);
}

std::string CsvRows(const std::vector<SessionRow>& rows) {
    // CSV lines end with CRLF, header included.
    std::string text = "login,logout,end,user,duration_seconds,slot\r\n";
    for (const SessionRow& row : rows) {
        const core::Log& e = row.entry;
        // Running and unknown sessions get an empty logout field.
        const bool hasLogout = row.end == EndKind::Logout || row.end == EndKind::Crash;
        text +=
            CsvField(platform::IsoLocalTime(e.Login, row.utc.login)) + ',' +
            CsvField(hasLogout ? platform::IsoLocalTime(e.Logout, row.utc.logout) : std::string()) +
            ',' + EndKindName(row.end) + ',' + CsvField(e.UserName) + ',' +
            (row.durationSeconds ? std::to_string(*row.durationSeconds) : std::string()) + ',' +
            (row.slot < 0 ? std::string() : std::to_string(row.slot)) + "\r\n";
    }
    return text;
}

core::JsonValue JsonText(const std::string& text) {
    // An empty string becomes JSON null rather than "".
    return text.empty() ? core::JsonValue() : core::JsonValue::String(text);
}

// The members in name order, as earlier versions wrote them.
std::string JsonRows(const std::vector<SessionRow>& rows) {
    core::JsonValue array = core::JsonValue::Array();
    for (const SessionRow& row : rows) {
        const core::Log& e = row.entry;
        const bool hasLogout = row.end == EndKind::Logout || row.end == EndKind::Crash;
        core::JsonValue object = core::JsonValue::Object();
        object.set("duration_seconds", row.durationSeconds
                                           ? core::JsonValue::Integer(*row.durationSeconds)
                                           : core::JsonValue());
        object.set("end", core::JsonValue::String(EndKindName(row.end)));
        object.set("login", JsonText(platform::IsoLocalTime(e.Login, row.utc.login)));
        core::JsonValue logins = core::JsonValue::Array();
        for (const store::BootLogin& login : row.logins) {
            core::JsonValue one = core::JsonValue::Object();
            one.set("from", core::JsonValue::String(IsoOfInstantUs(login.fromUs)));
            one.set("remote_host", core::JsonValue::String(login.remoteHost));
            one.set("seat", core::JsonValue::String(login.seat));
            one.set("session", core::JsonValue::String(login.sessionId));
            // A login still open has "to": null.
            one.set("to", login.toUs == 0 ? core::JsonValue()
                                          : core::JsonValue::String(IsoOfInstantUs(login.toUs)));
            one.set("tty", core::JsonValue::String(login.tty));
            one.set("uid", core::JsonValue::Integer(login.uid));
            one.set("user", core::JsonValue::String(login.user));
            logins.append(std::move(one));
        }
        object.set("logins", std::move(logins));
        object.set("logout", hasLogout ? JsonText(platform::IsoLocalTime(e.Logout, row.utc.logout))
                                       : core::JsonValue());
        object.set("slot", row.slot < 0 ? core::JsonValue() : core::JsonValue::Integer(row.slot));
        object.set("user", core::JsonValue::String(e.UserName));
        array.append(std::move(object));
    }
    return array.write();
}

} // namespace

SessionRow RowOfEntry(const core::Log& entry, int slot, const store::SlotUtc& utc) {
    SessionRow row;
    row.entry = entry;
    row.slot = slot;
    row.end = EndOf(entry);
    // The UTC login is kept only if it agrees with the local reading to within 1.5 s.
    row.utc.login = InstantOfReading(entry.Login, utc.login);
    // With an unknown end, the row gets neither a logout instant nor a duration.
    if (row.end != EndKind::Unknown) {
        row.utc.logout = InstantOfReading(entry.Logout, utc.logout);
        row.durationSeconds =
            SecondsBetween(entry.Login, entry.Logout, row.utc.login, row.utc.logout);
    }
    return row;
}

std::vector<SessionRow> BuildSessionRows(const std::vector<store::StoredSession>& sessions,
                                         core::TDateTime startupTime,
                                         const std::string& currentBootId, core::TDateTime now) {
    std::vector<SessionRow> rows;
    rows.reserve(sessions.size());
    std::optional<std::size_t> running;
    // Both ids go through BootIdText before comparing. An empty current id skips the boot-id pass.
    const std::string currentBoot = platform::BootIdText(currentBootId);
    // The boot id first: it holds whatever the clock did since the session was recorded.
    for (std::size_t i = 0; i < sessions.size() && !running && !currentBoot.empty(); ++i) {
        if (platform::BootIdText(sessions[i].bootId) == currentBoot) {
            running = i;
        }
    }
    // The fallback requires an exact login match with startupTime, and accepts only a session
    // without a boot id or a current boot without one. This keeps a session that recorded another
    // boot's id from being taken.
    for (std::size_t i = 0; i < sessions.size() && !running; ++i) {
        if (sessions[i].entry.Login == startupTime &&
            (sessions[i].bootId.empty() || currentBoot.empty())) {
            running = i;
        }
    }
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        SessionRow row = RowOfEntry(sessions[i].entry, sessions[i].slot, sessions[i].utc);
        // A running session that already recorded a logout stays a logout. A crash or an unknown
        // end becomes Running, with its duration measured up to now.
        if (running == i && row.end != EndKind::Logout) {
            row.end = EndKind::Running;
            row.utc.logout.reset();
            row.durationSeconds = SecondsBetween(row.entry.Login, now, row.utc.login);
        }
        rows.push_back(std::move(row));
    }
    // A stable sort keeps the stored order among sessions with equal logins.
    std::stable_sort(rows.begin(), rows.end(), [](const SessionRow& a, const SessionRow& b) {
        return a.entry.Login > b.entry.Login;
    });
    return rows;
}

std::string FormatSessionRows(const std::vector<SessionRow>& rows, ReportFormat format,
                              const core::LocaleInfo& locale, bool withLogins) {
    switch (format) {
    case ReportFormat::Csv:
        return CsvRows(rows);
    case ReportFormat::Json:
        return JsonRows(rows);
    case ReportFormat::Text:
        break;
    }
    return TextRows(rows, locale, withLogins);
}

std::string TextTable(const std::vector<std::vector<std::string>>& lines) {
    std::vector<std::size_t> widths;
    for (const auto& line : lines) {
        // Widths grow to the longest line, and shorter lines simply have fewer cells.
        widths.resize(std::max(widths.size(), line.size()), 0);
        for (std::size_t i = 0; i < line.size(); ++i) {
            widths[i] = std::max(widths[i], Utf8Length(line[i]));
        }
    }
    std::string text;
    auto writeLine = [&](const std::vector<std::string>& line) {
        std::string out;
        for (std::size_t i = 0; i < line.size(); ++i) {
            out += line[i];
            if (i + 1 < line.size()) {
                // Columns are separated by two spaces and the last cell is not padded. Trailing
                // spaces left by empty trailing cells are trimmed below.
                out.append(widths[i] - Utf8Length(line[i]) + 2, ' ');
            }
        }
        while (!out.empty() && out.back() == ' ') {
            out.pop_back();
        }
        text += out + '\n';
    };
    for (std::size_t n = 0; n < lines.size(); ++n) {
        writeLine(lines[n]);
        if (n == 0) {
            std::size_t total = 0;
            for (std::size_t i = 0; i < widths.size(); ++i) {
                // The rule under the header spans every column width plus the two-space gaps.
                total += widths[i] + (i + 1 < widths.size() ? 2 : 0);
            }
            text += std::string(total, '-') + '\n';
        }
    }
    return text;
}

std::string CsvField(const std::string& text) {
    // A field is quoted only when it holds a comma, a quote, CR or LF. Inner quotes are doubled,
    // so a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    return quoted + '"';
}

} // namespace horavex::report
