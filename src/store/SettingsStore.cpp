/*
 * Reads the program's options from the settings key one value at a time, then writes them all back
 * in one transaction. It also turns autostart on or off in two places. Each value that is missing
 * or unreadable keeps its default. Out-of-range numbers fall back to fixed values. A read error is
 * recorded in a thread-local flag, which ReadSettings resets and reports through `complete`.
 * WriteAutorun attempts both autostart places even when the first fails, then rethrows the first
 * error.
 */
#include "SettingsStore.h"

#include "RegistryKeys.h"
#include "platform/Autostart.h"
#include "platform/Registry.h"

#include <exception>
#include <optional>

namespace horavex::store {

using platform::Registry;
using platform::RegValue;

// The help name and text are written into the settings key beside the options on every
// WriteSettings.
const char* const SysTrayLimitTimeHelpName = "SysTrayLimitTime - What's that ?";
const char* const SysTrayLimitTimeHelpText =
    "If the 'stay in System Tray' option is set to False, Horavex won't stay in System Tray, "
    "but only if Windows's last start-up occured since less than this number of seconds, "
    "because the program considers it has been launched during Windows's start-up.";

namespace {

// Set when a read of the settings failed (rather than finding a value missing), for the
// caller that must not write defaults back over settings it could not read.
thread_local bool readFailed = false;

// One value, read on its own: any failure reads as missing.
std::optional<RegValue> readOne(const Registry& registry, const char* name) {
    try {
        // A thrown read marks the whole read as failed; a value that is simply absent does not.
        return registry.readValue(SettingsKey, name);
    } catch (const std::exception&) {
        readFailed = true;
        return std::nullopt;
    }
}

std::optional<std::uint32_t> readDword(const Registry& registry, const char* name) {
    auto value = readOne(registry, name);
    // A value that is present but gives no DWORD reads as missing and keeps the default.
    return value ? value->asDword() : std::nullopt;
}

void readBool(const Registry& registry, const char* name, bool& target) {
    if (auto number = readDword(registry, name)) {
        // Any nonzero number is true.
        target = *number != 0;
    }
}

} // namespace

Settings ReadSettings(const Registry& registry, bool* complete) {
    readFailed = false;
    Settings s;
    readBool(registry, "AutoRun", s.AutoRun);
    readBool(registry, "AnimateSysTray", s.AnimateSysTray);
    readBool(registry, "SysTray", s.SysTray);
    if (!s.AutoRun) {
        // With AutoRun off, SysTray is forced off whatever is stored.
        s.SysTray = false;
    }
    readBool(registry, "ShowLog", s.ShowLog);
    readBool(registry, "CountCurrentSessionInStatz", s.CountCurrentSessionInStatz);
    if (auto number = readDword(registry, "MaxLogSize")) {
        // Only the low 16 bits are kept: 0x10005 gives 5.
        s.MaxLogSize = static_cast<std::uint16_t>(*number & 0xFFFFu);
    }
    if (s.MaxLogSize == 0 || s.MaxLogSize > 999) {
        // Zero or anything above 999 becomes 200: a stored 1000 gives 200.
        s.MaxLogSize = 200;
    }
    readBool(registry, "FlatButtonz", s.FlatButtonz);
    readBool(registry, "HorLinez", s.HorLinez);
    readBool(registry, "VertLinez", s.VertLinez);
    readBool(registry, "ShowTime", s.ShowTime);
    readBool(registry, "SafeMode", s.SafeMode);
    if (auto number = readDword(registry, "SysTrayLimitTime")) {
        s.SysTrayLimitTime = static_cast<std::uint16_t>(*number & 0xFFFFu);
    }
    if (auto number = readDword(registry, "Alarm")) {
        // The low 8 bits are kept, then any value above 2 becomes 0: 0x103 gives 3, which becomes
        // 0.
        s.Alarm = static_cast<std::uint8_t>(*number & 0xFFu);
    }
    if (s.Alarm > 2) {
        s.Alarm = 0;
    }
    if (auto value = readOne(registry, "Alarm1")) {
        // A value that gives no double keeps the default of 0.
        if (auto number = value->asDouble()) {
            s.Alarm1 = *number;
        }
    }
    if (auto number = readDword(registry, "Alarm2")) {
        // Reinterprets the 32 bits as signed, so 0xFFFFFFFF gives -1. WriteSettings casts it back,
        // so the value round-trips.
        s.Alarm2 = static_cast<std::int32_t>(*number);
    }
    // The caller may pass null when it does not need to know.
    if (complete != nullptr) {
        *complete = !readFailed;
    }
    return s;
}

void WriteSettings(Registry& registry, const Settings& s) {
    registry.transaction([&] {
        auto flag = [&](const char* name, bool on) {
            registry.writeValue(SettingsKey, name, RegValue::Dword(on ? 1u : 0u));
        };
        registry.createKey(SettingsKey);
        flag("AutoRun", s.AutoRun);
        flag("SysTray", s.SysTray);
        flag("AnimateSysTray", s.AnimateSysTray);
        flag("ShowLog", s.ShowLog);
        flag("FlatButtonz", s.FlatButtonz);
        flag("HorLinez", s.HorLinez);
        flag("VertLinez", s.VertLinez);
        flag("ShowTime", s.ShowTime);
        flag("SafeMode", s.SafeMode);
        flag("CountCurrentSessionInStatz", s.CountCurrentSessionInStatz);
        registry.writeValue(SettingsKey, "MaxLogSize", RegValue::Dword(s.MaxLogSize));
        registry.writeValue(SettingsKey, "SysTrayLimitTime", RegValue::Dword(s.SysTrayLimitTime));
        registry.writeValue(SettingsKey, "Alarm", RegValue::Dword(s.Alarm));
        registry.writeValue(SettingsKey, "Alarm1", RegValue::Double(s.Alarm1));
        registry.writeValue(SettingsKey, "Alarm2",
                            RegValue::Dword(static_cast<std::uint32_t>(s.Alarm2)));
        registry.writeValue(SettingsKey, SysTrayLimitTimeHelpName,
                            RegValue::String(SysTrayLimitTimeHelpText));
    });
}

void WriteAutorun(Registry& registry, platform::Autostart& autostart, bool autoRun,
                  const std::string& programPath, AutostartOff off) {
    // Only the first exception is kept; a second failure is dropped once one is already held.
    std::exception_ptr first;
    try {
        if (autoRun) {
            registry.writeValue(RunKey, RunValueName, RegValue::String(programPath));
        } else {
            // The key is created first, so the delete has a key to act on.
            registry.createKey(RunKey);
            registry.deleteValue(RunKey, RunValueName);
        }
    } catch (...) {
        first = std::current_exception();
    }
    try {
        if (autoRun) {
            autostart.write(programPath);
        } else if (off == AutostartOff::Hides) {
            autostart.hide(programPath);
        } else {
            autostart.remove();
        }
    } catch (...) {
        if (!first) {
            first = std::current_exception();
        }
    }
    if (first) {
        std::rethrow_exception(first);
    }
}

} // namespace horavex::store
