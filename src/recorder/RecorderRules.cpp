/*
 * Turns the window process's channel lines into a WindowReport and decides what the recorder does
 * once that process has ended. ApplyMessage is fed each line as it arrives and only ever sets
 * fields, so the report builds up over the run. AfterWindowEnded reads the finished report
 * together with how the process ended and what the program was asked. RestartBudget keeps a
 * sliding window of restart times, and MsUntilNextUptimeMinute times the next stamp.
 */
#include "RecorderRules.h"

#include "core/RecorderProtocol.h"

namespace horavex::recorder {

bool ApplyMessage(WindowReport& report, const std::string& line) {
    const auto message = core::protocol::ParseWindowMessage(line);
    if (!message) {
        return false;
    }
    switch (message->word) {
    case core::protocol::WindowMessage::Word::Up:
        report.up = true;
        break;
    case core::protocol::WindowMessage::Word::SafeMode:
        report.safeMode = message->flag;
        break;
    case core::protocol::WindowMessage::Word::Exiting:
        report.exiting = true;
        // sessionEnding only ever turns on: once "exiting 1" has arrived, a later "exiting 0"
        // cannot clear it.
        report.sessionEnding = report.sessionEnding || message->flag;
        break;
    case core::protocol::WindowMessage::Word::Done:
        report.done = true;
        report.logoutWritten = message->flag;
        break;
    }
    return true;
}

Next AfterWindowEnded(const WindowReport& report, WindowExit how, EndAsked asked, bool recordOnly,
                      bool restartAllowed, bool displayGone) {
    const bool endWritten = report.done && report.logoutWritten;
    switch (asked) {
    case EndAsked::SessionEnd:
        // The recorder stops without writing only when both done and logoutWritten are set. For
        // example, "done 0" leads to RecordEndAndStop.
        return endWritten ? Next::Stop : Next::RecordEndAndStop;
    case EndAsked::Quit:
        return Next::Stop;
    case EndAsked::None:
        break;
    }
    if (report.done) {
        // A session-ending exit that could not write the logout leaves it to the recorder.
        if (report.sessionEnding && !report.logoutWritten) {
            return recordOnly ? Next::KeepWithoutWindow : Next::RecordEndAndStop;
        }
        return recordOnly ? Next::KeepWithoutWindow : Next::Stop;
    }
    if (how == WindowExit::Crashed) {
        return restartAllowed ? Next::Restart : Next::KeepWithoutWindow;
    }
    // Killed never matches here, so a kill before the display opened falls through and the logout
    // is written.
    if (!report.up && how == WindowExit::Exited && !displayGone) {
        return recordOnly ? Next::KeepWithoutWindow : Next::Stop;
    }
    return recordOnly ? Next::KeepWithoutWindow : Next::RecordEndAndStop;
}

bool RestartBudget::take(std::uint64_t nowMs) {
    // Drops restarts that are at least WindowMs old. Example with restarts at 0, 1 and 2 minutes:
    // a fourth at 5 minutes is refused. One at 10 minutes is allowed, because the restart at 0 is
    // dropped.
    while (!restarts_.empty() && nowMs - restarts_.front() >= WindowMs) {
        restarts_.pop_front();
    }
    if (restarts_.size() >= static_cast<std::size_t>(MaxRestarts)) {
        return false;
    }
    restarts_.push_back(nowMs);
    return true;
}

std::uint64_t MsUntilNextUptimeMinute(std::uint64_t uptimeMs) {
    // 61,000 gives 59,000. An exact boundary such as 120,000 gives a full 60,000, never 0.
    return 60'000 - uptimeMs % 60'000;
}

} // namespace horavex::recorder
