/*
 * Small start-up decisions made only from the values passed in: the greeting date, an early end
 * after an autostart launch, a desktop-disabled autostart entry, and a program path on drive A or
 * B.
 */
#include "StartupRules.h"

#include <string>

namespace horavex::session {

bool IsGreetingDay(core::TDateTime now) {
    const core::DateParts date = core::DecodeDate(now);
    return date.day == GreetingDay && date.month == GreetingMonth;
}

bool IsEarlyEnd(std::uint64_t uptimeMs, const store::Settings& settings) {
    // Integer division drops the milliseconds: 9,999 ms reads as 9 s, so with a limit of 10 that
    // start is still early.
    return uptimeMs / 1000 < settings.SysTrayLimitTime && settings.AutoRun && !settings.SysTray;
}

void FollowDisabledAutostart(store::Settings& settings, bool entryDisabled, bool readAutoRun) {
    const bool switchedOnSince = settings.AutoRun && !readAutoRun;
    if (entryDisabled && !switchedOnSince) {
        settings.AutoRun = false;
        settings.SysTray = false;
    }
}

bool IsOnFloppy(const std::string& programPath) {
    return !programPath.empty() && (programPath[0] == 'A' || programPath[0] == 'B');
}

} // namespace horavex::session
