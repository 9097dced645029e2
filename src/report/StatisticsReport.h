#pragma once

#include "SessionTable.h"
#include "core/Statistics.h"

#include <string>

namespace horavex::report {

// What the statistics are computed over, as the window would see the log now.
struct StatisticsInput {
    core::SessionLog log;              // newest first
    std::size_t currentSessionRow = 0; // 1-based row of the running session, or NoRunningSession
    core::RunningDuration running;     // the running session's length (the up-time)
    core::IncludeBox countNow = core::IncludeBox::Checked; // the include setting
    // Each entry's length on the time line when its slot keeps both instants (else -1): the
    // statistics then count what really passed across a change from summer time.
    std::vector<std::int64_t> realSeconds;
};

// The log of the rows, newest first, with the running session's end cleared as the program
// holds it in memory; its row; the up-time split as the refresh hands it in; the include box
// as the setting says; the lengths the rows' instants give.
StatisticsInput StatisticsInputOf(const std::vector<SessionRow>& rows, std::uint64_t uptimeMs,
                                  bool countCurrentSession);

// The figures of the statistics window in one of the three formats:
//  - text: the window's captions and figures, one per line, each session figure followed by the
//    session it comes from;
//  - CSV: a header line "figure,value,session" and one line per figure;
//  - JSON: one object: each figure's text, the sessions the figures come from (their login and
//    logout times), the total line and whether the running session is counted.
std::string FormatStatistics(const core::StatisticsResult& result, const StatisticsInput& input,
                             ReportFormat format);

} // namespace horavex::report
