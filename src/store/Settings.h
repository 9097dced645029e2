#pragma once

#include <cstdint>

namespace horavex::store {

// The program's options, named like the registry values that hold them, with their defaults.
struct Settings {
    bool AutoRun = true;
    bool AnimateSysTray = true;
    bool SysTray = true;
    bool ShowLog = false;
    bool CountCurrentSessionInStatz = true;
    std::uint16_t MaxLogSize = 200;
    bool FlatButtonz = true;
    bool HorLinez = false;
    bool VertLinez = false;
    bool ShowTime = true;
    bool SafeMode = true;
    std::uint16_t SysTrayLimitTime = 120;
    std::uint8_t Alarm = 0;
    double Alarm1 = 0;       // up-time threshold in whole milliseconds
    std::int32_t Alarm2 = 0; // milliseconds since midnight

    bool operator==(const Settings&) const = default;
};

} // namespace horavex::store
