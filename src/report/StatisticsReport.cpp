/*
 * Turns the report's session rows into the statistics input and renders the computed statistics as
 * text, CSV or JSON. StatisticsInputOf copies each row's entry into the log in row order, marks
 * the first running row as the current session with its end cleared, keeps one time-line length
 * per row and clamps the up-time parts to 16 bits. FormatStatistics builds one fixed list of
 * figures through FiguresOf and then writes it per format. CSV and text keep the list's order,
 * while JSON sorts all members by name and adds the figures' sessions, numbers and instants.
 * Trailing blanks are cut from every value in all three formats.
 */
#include "StatisticsReport.h"

#include "core/Duration.h"
#include "core/JsonWriter.h"
#include "platform/LocalTime.h"

#include <map>

namespace horavex::report {

namespace {

// What the report says about the running session.
const char* CurrentSessionText(const core::StatisticsResult& result, const StatisticsInput& input) {
    // With no running row the include box plays no part: the text says the session is absent
    // whatever CountNow holds.
    if (input.currentSessionRow == core::NoRunningSession) {
        return "not in the log";
    }
    // Reads the box from the result, not from input.countNow, so the text follows what the
    // statistics were computed with.
    return result.CountNow == core::IncludeBox::Unchecked ? "left out" : "included";
}

// key and caption point at the string literals given in FiguresOf.
struct Figure {
    const char* key;     // CSV and JSON name
    const char* caption; // the window's caption
    std::string value;
    std::string session; // the session a duration figure comes from
};

// This order is the line order of the CSV and text output. Only the shortest and longest figures
// carry a session. An absent login or logout figure becomes empty text, so CSV writes an empty
// field and JSON an empty string for it.
std::vector<Figure> FiguresOf(const core::StatisticsResult& r, const StatisticsInput& input) {
    return {
        {"shortest", "Shortest duration :", r.MinSess, r.MinSessHint},
        {"average", "Average duration :", r.AvgSess, {}},
        {"longest", "Longest duration :", r.MaxSess, r.MaxSessHint},
        {"earliest_login", "Earliest login :", r.MinLogin.value_or(""), {}},
        {"latest_login", "Latest login :", r.MaxLogin.value_or(""), {}},
        {"earliest_logout", "Earliest logout :", r.MinLogout.value_or(""), {}},
        {"latest_logout", "Latest logout :", r.MaxLogout.value_or(""), {}},
        {"current_session", "Current session :", CurrentSessionText(r, input), {}},
        {"total", "Total :", r.Total, {}},
    };
}

// Duration texts may end with a blank ("5 min "); a report line should not.
std::string Trimmed(std::string text) {
    // Removes every trailing blank, not just one: "5 min  " becomes "5 min", and an all-blank text
    // becomes empty.
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

core::JsonValue JsonTime(core::TDateTime value) {
    // A zero time counts as no time. Both it and a time that IsoLocalTime renders as empty become
    // JSON null rather than an empty string.
    const std::string iso = value == 0 ? std::string() : platform::IsoLocalTime(value);
    return iso.empty() ? core::JsonValue() : core::JsonValue::String(iso);
}

core::JsonValue JsonSpan(const core::SessionSpan& span) {
    return core::JsonValue::Object()
        .set("login", JsonTime(span.Login))
        .set("logout", JsonTime(span.Logout));
}

core::JsonValue JsonSeconds(const std::optional<std::int64_t>& seconds) {
    // An unknown count of seconds is written as null.
    return seconds ? core::JsonValue::Integer(*seconds) : core::JsonValue();
}

} // namespace

StatisticsInput StatisticsInputOf(const std::vector<SessionRow>& rows, std::uint64_t uptimeMs,
                                  bool countCurrentSession) {
    StatisticsInput input;
    input.log.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A copy, so clearing the running session's end leaves the caller's rows untouched.
        core::Log entry = rows[i].entry;
        // Only the first running row becomes the current session; any later running row keeps its
        // stored end. The row number is 1-based: row index 0 gives 1.
        if (rows[i].end == EndKind::Running && input.currentSessionRow == core::NoRunningSession) {
            entry.Logout = 0;
            entry.Crash = false;
            input.currentSessionRow = i + 1;
        }
        input.log.push_back(entry);
        // A row counts on the time line only when it ended by logout or crash and both instants
        // and a duration are known. Every other row gets -1, so realSeconds always has one value
        // per log entry.
        const bool onTimeLine = (rows[i].end == EndKind::Logout || rows[i].end == EndKind::Crash) &&
                                rows[i].utc.login && rows[i].utc.logout && rows[i].durationSeconds;
        input.realSeconds.push_back(onTimeLine ? *rows[i].durationSeconds : -1);
    }
    const core::UptimeParts up = core::SplitUptime(uptimeMs);
    // Each up-time part is capped at 0xFFFF to fit the 16-bit field; 70000 days would be stored as
    // 65535.
    auto part = [](unsigned value) {
        return static_cast<std::uint16_t>(value > 0xFFFF ? 0xFFFF : value);
    };
    input.running = {part(up.days), part(up.hours), part(up.minutes), part(up.seconds)};
    input.countNow = countCurrentSession ? core::IncludeBox::Checked : core::IncludeBox::Unchecked;
    return input;
}

std::string FormatStatistics(const core::StatisticsResult& result, const StatisticsInput& input,
                             ReportFormat format) {
    const std::vector<Figure> figures = FiguresOf(result, input);
    if (format == ReportFormat::Csv) {
        std::string text = "figure,value,session\r\n";
        for (const Figure& f : figures) {
            // Value and session go through CsvField, so a comma inside a text gets quoted; the key
            // is a fixed literal and is written as is.
            text += std::string(f.key) + ',' + CsvField(Trimmed(f.value)) + ',' +
                    CsvField(f.session) + "\r\n";
        }
        return text;
    }
    if (format == ReportFormat::Json) {
        // Members in name order, as earlier versions wrote them: each figure's text, then
        // beside it the same figure as a number or an instant.
        std::map<std::string, core::JsonValue> members;
        // The map keeps its members sorted by key, so the object's order does not depend on the
        // order they are filled in.
        for (const Figure& f : figures) {
            members[f.key] = core::JsonValue::String(Trimmed(f.value));
        }
        const core::StatisticsMemory& memory = result.memory;
        const core::StatisticsNumbers& numbers = result.numbers;
        members["shortest_session"] = JsonSpan(memory.ShortestSession);
        members["longest_session"] = JsonSpan(memory.LongestSession);
        members["earliest_login_session"] = JsonTime(memory.EarliestLoginSession);
        members["latest_login_session"] = JsonTime(memory.LatestLoginSession);
        members["earliest_logout_session"] = JsonTime(memory.EarliestLogoutSession);
        members["latest_logout_session"] = JsonTime(memory.LatestLogoutSession);
        members["shortest_seconds"] = JsonSeconds(numbers.ShortestSeconds);
        members["average_seconds"] = JsonSeconds(numbers.AverageSeconds);
        members["longest_seconds"] = JsonSeconds(numbers.LongestSeconds);
        members["earliest_login_at"] = JsonTime(numbers.EarliestLogin);
        members["latest_login_at"] = JsonTime(numbers.LatestLogin);
        members["earliest_logout_at"] = JsonTime(numbers.EarliestLogout);
        members["latest_logout_at"] = JsonTime(numbers.LatestLogout);
        members["sessions"] = core::JsonValue::Integer(static_cast<std::int64_t>(numbers.Sessions));
        members["sessions_with_duration"] =
            core::JsonValue::Integer(static_cast<std::int64_t>(numbers.CountedSessions));
        // True only when a running row exists and the result's box is not Unchecked.
        members["current_session_counted"] =
            core::JsonValue::Bool(input.currentSessionRow != core::NoRunningSession &&
                                  result.CountNow != core::IncludeBox::Unchecked);
        core::JsonValue object = core::JsonValue::Object();
        // Values are moved out of the map, which is not read again.
        for (auto& [key, value] : members) {
            object.set(key, std::move(value));
        }
        return object.write();
    }
    std::vector<std::vector<std::string>> lines;
    std::string text;
    for (const Figure& f : figures) {
        std::string line = Trimmed(f.value);
        // A session hint follows the value after two blanks, in brackets.
        if (!f.session.empty()) {
            line += "  [" + f.session + "]";
        }
        // The total gets no caption column; it is kept aside and written after the table, set off
        // by a blank line.
        if (std::string(f.key) == "total") {
            text += "\n" + line + "\n"; // the window's total line already starts "Total : "
        } else {
            lines.push_back({f.caption, line});
        }
    }
    // Captions right-aligned like the window's labels.
    std::size_t width = 0;
    // The width is counted in bytes; every caption here is a plain ASCII literal.
    for (const auto& l : lines) {
        width = std::max(width, l[0].size());
    }
    std::string body;
    for (const auto& l : lines) {
        // Captions are padded on the left to the widest one. "Shortest duration :" has 19
        // characters, so "Latest login :" (14) gets 5 blanks before it.
        body += std::string(width - l[0].size(), ' ') + l[0] + ' ' + l[1];
        // An empty value leaves a blank after its caption; this cuts it. The search stops at the
        // previous line's newline.
        while (!body.empty() && body.back() == ' ') {
            body.pop_back();
        }
        body += '\n';
    }
    // The total comes last; its text begins with a newline, which leaves a blank line above it.
    return body + text;
}

} // namespace horavex::report
