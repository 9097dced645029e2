#pragma once

#include "MachineLog.h"

#include <iosfwd>
#include <string>

namespace horavex::platform {
class Registry;
}

namespace horavex::service {

// horavexd's life on the system bus (the one DBUS_SYSTEM_BUS_ADDRESS names, when set): records
// the boot (log.start()), serves org.horavex.Horavex1 on /org/horavex/Horavex1, takes the bus
// name once the boot is recorded, follows logind's sessions and shutdown notices, stamps each
// minute, follows wall-clock changes, and on SIGTERM, SIGINT or SIGHUP writes the end, gives
// the name back and returns. End signals must be routed (platform::EndSignals::Route()) before.
// Returns the process's exit code; what went wrong is written to `err`.
// `registry` is the log's store, read for GetLog's logins of every boot in one pass.
int RunDaemon(MachineLog& log, const platform::Registry& registry, std::ostream& err);

} // namespace horavex::service
