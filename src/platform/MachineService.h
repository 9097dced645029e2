#pragma once

#include <string>
#include <vector>

namespace horavex::platform {

// Whether this machine has the system service that keeps the machine's log (horavexd): any of
// `markerFiles` exists (by default: its unit is enabled), or its bus name has an owner on the
// system bus ($DBUS_SYSTEM_BUS_ADDRESS is honoured). Enabled but stopped (an upgrade restarts
// it) still counts: the windows then wait for it rather than keep a log of their own.
bool MachineServiceInstalled(const std::vector<std::string>& markerFiles);

// The files that mark the service as installed: the list in the environment variable
// `variable` (paths separated by ':'; set but empty: none) when it is set, else the link that
// `systemctl enable horavex.service` makes.
std::vector<std::string> MachineServiceMarkers(const char* variable);

// Whether `name` has an owner on the system bus now; false when the bus cannot be reached.
bool SystemBusNameHasOwner(const std::string& name);

} // namespace horavex::platform
