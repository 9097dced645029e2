#pragma once

#include "core/DateTime.h"

namespace horavex::testsupport {

// A local date and time as the program stores it.
inline core::TDateTime At(int year, int month, int day, int hour, int minute, int second = 0,
                          int millisecond = 0) {
    return core::EncodeDate(year, month, day) + core::EncodeTime(hour, minute, second, millisecond);
}

} // namespace horavex::testsupport
