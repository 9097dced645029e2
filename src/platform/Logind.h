#pragma once

#include <vector>

struct sd_bus;

namespace horavex::platform {

// logind's notices of a coming shutdown or sleep, with a delay inhibitor that holds them back
// until the session's end is recorded. Without a system bus or logind, available() is false and
// everything else does nothing. The system bus is the one DBUS_SYSTEM_BUS_ADDRESS names, when set.
class LogindWatch {
public:
    enum class Notice { ShutdownComing, ShutdownCancelled, SleepComing, Resumed };

    LogindWatch();
    ~LogindWatch();
    LogindWatch(const LogindWatch&) = delete;
    LogindWatch& operator=(const LogindWatch&) = delete;

    bool available() const { return bus_ != nullptr; }
    // The connection's descriptor, readable when something arrived; -1 when unavailable.
    int fd() const;
    // Takes the delay inhibitor for shutdown and sleep unless held; false when logind refuses.
    bool inhibit();
    // Lets the shutdown or sleep go on.
    void release();
    bool inhibiting() const { return inhibitor_ >= 0; }
    // Handles what arrived; the notices in order.
    std::vector<Notice> process();

private:
    sd_bus* bus_ = nullptr;
    int inhibitor_ = -1;
    std::vector<Notice> notices_;
};

} // namespace horavex::platform
