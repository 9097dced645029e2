#pragma once

namespace horavex::store {

// Where the program keeps its data, below HKEY_LOCAL_MACHINE.
inline constexpr const char* SettingsKey = "Software\\Horavex";
inline constexpr const char* LogKey = "Software\\Horavex\\Logz";
inline constexpr const char* RunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* RunValueName = "Horavex";

} // namespace horavex::store
