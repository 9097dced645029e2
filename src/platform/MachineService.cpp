/*
 * Decides whether the machine-wide horavexd service is present. Marker files are checked first,
 * then the system bus is asked whether the service's name has an owner. MachineServiceMarkers
 * supplies the file list, from an environment variable or a default unit link, and
 * MachineServiceInstalled checks it before falling back to SystemBusNameHasOwner.
 */
#include "MachineService.h"

#include "Systemd.h"

#include <algorithm>
#include <cstdlib>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace horavex::platform {

namespace {

constexpr const char* BusName = "org.horavex.Horavex1";

} // namespace

std::vector<std::string> MachineServiceMarkers(const char* variable) {
    if (const char* given = std::getenv(variable); given != nullptr) {
        std::vector<std::string> files;
        const std::string list = given;
        std::size_t start = 0;
        // Splits on ':' and drops empty pieces. "a::b:" gives a and b; an empty value gives no
        // files at all, because its first piece ends where it starts.
        while (start <= list.size()) {
            const std::size_t end = std::min(list.find(':', start), list.size());
            if (end > start) {
                files.push_back(list.substr(start, end - start));
            }
            start = end + 1;
        }
        return files;
    }
    // Enabled (systemctl enable makes the link): a service disabled by the administrator hands
    // the logs back to the users, as a machine without it.
    return {"/etc/systemd/system/multi-user.target.wants/horavex.service"};
}

bool SystemBusNameHasOwner(const std::string& name) {
    // Resolved once per process in function statics; any missing symbol makes the answer false.
    static const auto openSystem =
        SystemdFunction<decltype(sd_bus_open_system)>("sd_bus_open_system");
    static const auto callMethod =
        SystemdFunction<decltype(sd_bus_call_method)>("sd_bus_call_method");
    static const auto read = SystemdFunction<decltype(sd_bus_message_read)>("sd_bus_message_read");
    static const auto unref =
        SystemdFunction<decltype(sd_bus_message_unref)>("sd_bus_message_unref");
    static const auto errorFree = SystemdFunction<decltype(sd_bus_error_free)>("sd_bus_error_free");
    static const auto close =
        SystemdFunction<decltype(sd_bus_flush_close_unref)>("sd_bus_flush_close_unref");
    if (!openSystem || !callMethod || !read || !unref || !errorFree || !close) {
        return false;
    }
    sd_bus* bus = nullptr;
    if (openSystem(&bus) < 0) {
        return false;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int owned = 0;
    // Asks the bus daemon itself; a failed call or an unreadable reply counts as no owner.
    const bool asked =
        callMethod(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                   "NameHasOwner", &error, &reply, "s", name.c_str()) >= 0 &&
        read(reply, "b", &owned) >= 0;
    unref(reply);
    errorFree(&error);
    close(bus);
    return asked && owned != 0;
}

bool MachineServiceInstalled(const std::vector<std::string>& markerFiles) {
    for (const std::string& file : markerFiles) {
        // Any existing marker settles it without a bus round trip; the bus is asked only when none
        // exists.
        if (::access(file.c_str(), F_OK) == 0) {
            return true;
        }
    }
    return SystemBusNameHasOwner(BusName);
}

} // namespace horavex::platform
