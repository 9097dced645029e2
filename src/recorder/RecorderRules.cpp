#include "RecorderRules.h"

namespace horavex::recorder {

bool ApplyMessage(WindowReport& report, const std::string& line) {
    if (line == "up") {
        report.up = true;
    } else if (line == "safemode 0" || line == "safemode 1") {
        report.safeMode = line.back() == '1';
    } else if (line == "exiting 0" || line == "exiting 1") {
        report.exiting = true;
        report.sessionEnding = report.sessionEnding || line.back() == '1';
    } else if (line == "done 0" || line == "done 1") {
        report.done = true;
        report.logoutWritten = line.back() == '1';
    } else {
        return false;
    }
    return true;
}

Next AfterWindowEnded(const WindowReport& report, WindowExit how, EndAsked asked, bool recordOnly,
                      bool restartAllowed, bool displayGone) {
    const bool endWritten = report.done && report.logoutWritten;
    switch (asked) {
    case EndAsked::SessionEnd:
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
    if (!report.up && how == WindowExit::Exited && !displayGone) {
        return recordOnly ? Next::KeepWithoutWindow : Next::Stop;
    }
    return recordOnly ? Next::KeepWithoutWindow : Next::RecordEndAndStop;
}

bool RestartBudget::take(std::uint64_t nowMs) {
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
    return 60'000 - uptimeMs % 60'000;
}

} // namespace horavex::recorder
