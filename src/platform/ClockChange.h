#pragma once

namespace horavex::platform {

// Tells when the wall clock is set (by hand, by NTP, a board's first network time): a timer on
// the real-time clock armed far ahead that the kernel cancels whenever the clock is set
// (TFD_TIMER_CANCEL_ON_SET). Drifting adjustments do not count.
class ClockChangeWatch {
public:
    // Throws std::runtime_error when the timer cannot be made.
    ClockChangeWatch();
    ~ClockChangeWatch();
    ClockChangeWatch(const ClockChangeWatch&) = delete;
    ClockChangeWatch& operator=(const ClockChangeWatch&) = delete;

    // Readable when the clock was set.
    int fd() const { return fd_; }
    // True when the clock was set since the last call; arms the watch again either way.
    bool take();

private:
    void arm();
    int fd_ = -1;
};

} // namespace horavex::platform
