#pragma once

#include "Settings.h"

#include <string>

namespace horavex::platform {
class Registry;
class Autostart;
} // namespace horavex::platform

namespace horavex::store {

// The text kept next to SysTrayLimitTime, the one setting no window shows.
extern const char* const SysTrayLimitTimeHelpName;
extern const char* const SysTrayLimitTimeHelpText;

// Reads every setting on its own: a value that is missing, of the wrong type or size, or that
// cannot be read at all takes its default; the clamps are applied. Never throws.
// With `complete`, it tells whether every value could be read (a missing value counts as read:
// it takes its default); false when the store refused a read.
Settings ReadSettings(const platform::Registry& registry, bool* complete = nullptr);

// Writes all fifteen settings and the help value as one transaction. Throws RegistryError.
void WriteSettings(platform::Registry& registry, const Settings& settings);

// The autorun entry: with autoRun, the Run value holds the program's path and the desktop's
// autostart file is written; without, both are removed (a missing one is no error). The registry
// part goes first; both are attempted even if the first fails. Throws the first error met
// (RegistryError, or std::runtime_error for the autostart file).
// AutostartOff::Hides: without autoRun the user's autostart file is written with Hidden=true
// instead of removed, so it hides the entry installed for every user (the machine's service is
// installed).
enum class AutostartOff { Removes, Hides };
void WriteAutorun(platform::Registry& registry, platform::Autostart& autostart, bool autoRun,
                  const std::string& programPath, AutostartOff off = AutostartOff::Removes);

} // namespace horavex::store
