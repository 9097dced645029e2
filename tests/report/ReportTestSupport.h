#pragma once

#include "core/DateTime.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace horavex::testsupport {

// Sets TZ for the life of the object (the reports read local time through the C library).
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

inline core::TDateTime At(int year, int month, int day, int hour, int minute, int second = 0) {
    return core::EncodeDate(year, month, day) + core::EncodeTime(hour, minute, second, 0);
}

} // namespace horavex::testsupport
