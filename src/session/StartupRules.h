#pragma once

#include "core/DateTime.h"
#include "store/Settings.h"

#include <cstdint>
#include <string>

namespace horavex::session {

// The day and month of the start-up greeting.
constexpr int GreetingDay = 17;
constexpr int GreetingMonth = 6;

// True on the greeting day, whatever the regional date separator.
bool IsGreetingDay(core::TDateTime now);

// A start during the first SysTrayLimitTime seconds after the system started, with AutoRun on
// and SysTray off, was made by the desktop's autostart and is not to stay in the tray. The
// whole up-time counts: a day or more is never "during start-up".
bool IsEarlyEnd(std::uint64_t uptimeMs, const store::Settings& settings);

// The autostart entry switched off through the desktop's own settings (`entryDisabled`) turns
// AutoRun off, and SysTray with it as when AutoRun is read off; the exit then writes it back so
// instead of switching the entry on again. `readAutoRun` is AutoRun as it was when the entry was
// last looked at: AutoRun switched on in the options since then is the user's newer choice and
// stands.
void FollowDisabledAutostart(store::Settings& settings, bool entryDisabled, bool readAutoRun);

// The program refuses to run from a floppy drive letter.
bool IsOnFloppy(const std::string& programPath);

} // namespace horavex::session
