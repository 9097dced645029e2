#include "ClockChange.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <sys/timerfd.h>
#include <unistd.h>

namespace horavex::platform {

ClockChangeWatch::ClockChangeWatch() {
    fd_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0) {
        throw std::runtime_error(std::string("cannot watch the clock: ") + std::strerror(errno));
    }
    arm();
}

ClockChangeWatch::~ClockChangeWatch() {
    ::close(fd_);
}

void ClockChangeWatch::arm() {
    // An absolute instant that the clock never reaches: the timer only ever ends by being
    // cancelled when the clock is set.
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(INT32_MAX) * 4;
    if (::timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) != 0) {
        throw std::runtime_error(std::string("cannot watch the clock: ") + std::strerror(errno));
    }
}

bool ClockChangeWatch::take() {
    std::uint64_t expirations = 0;
    const ssize_t got = ::read(fd_, &expirations, sizeof expirations);
    const bool changed = got < 0 && errno == ECANCELED;
    if (changed) {
        arm();
    }
    return changed;
}

} // namespace horavex::platform
