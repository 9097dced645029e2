#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace horavex::platform {

// A person's login within a boot, as GetLog and GetLogins give it (times in microseconds since 1970
// UTC; `toUs` 0 while it lasts).
struct ServiceLogin {
    std::string sessionId;
    std::uint32_t uid = 0;
    std::string user;
    std::int64_t fromUs = 0;
    std::int64_t toUs = 0;
    std::string tty;
    std::string seat;
    std::string remoteHost;
};

// A session of the machine's log as horavexd's GetLog gives it.
struct ServiceSession {
    int slot = 0;
    double login = 0; // local date-time, days since 1899-12-30
    double end = 0;   // 0 when none
    bool crash = false;
    std::string user;
    std::string bootId;
    std::optional<std::int64_t> loginUtcUs; // microseconds since 1970-01-01 UTC
    std::optional<std::int64_t> endUtcUs;
    std::vector<ServiceLogin> logins; // the people's logins within the boot, oldest first
};

// The service refused or failed a call; what() names the D-Bus error and its message.
class ServiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The machine's log from horavexd (org.horavex.Horavex1 on the system bus, the one
// DBUS_SYSTEM_BUS_ADDRESS names when set): every session with its logins, in one GetLog call,
// for the command line's reports. Nothing when there is no system bus, no libsystemd or no
// service owning the name (the reports then read the user's own store); the service is not
// started for it. Throws ServiceError when the service fails the call. No Qt; libsystemd is
// opened when first needed. Without `withLogins` the logins are passed over (a third of the
// reading for a full log).
std::optional<std::vector<ServiceSession>> ReadMachineLog(bool withLogins);

} // namespace horavex::platform
