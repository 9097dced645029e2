#include "Display.h"

#include <cstdlib>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace horavex::platform {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool waylandReachable() {
    if (!variable("WAYLAND_DISPLAY").empty()) {
        return true;
    }
    // The Wayland client library falls back to this socket when the variable is unset.
    const std::string runtime = variable("XDG_RUNTIME_DIR");
    return !runtime.empty() && ::access((runtime + "/wayland-0").c_str(), F_OK) == 0;
}

std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        // "xcb:option=value": the platform's name is before the colon.
        std::string entry = list.substr(start, end - start);
        entry = entry.substr(0, entry.find(':'));
        if (!entry.empty()) {
            names.push_back(entry);
        }
        start = end + 1;
    }
    return names;
}

} // namespace

std::string MissingDisplay(const std::string& platformArgument,
                           const std::string& displayArgument) {
    std::string chosen = platformArgument.empty() ? variable("QT_QPA_PLATFORM") : platformArgument;
    std::vector<std::string> platforms = split(chosen);
    if (platforms.empty()) {
        // Qt's own order: Wayland first in a Wayland session, then xcb.
        if (!variable("WAYLAND_DISPLAY").empty() || variable("XDG_SESSION_TYPE") == "wayland") {
            platforms.emplace_back("wayland");
        }
        platforms.emplace_back("xcb");
    }
    std::vector<std::string> missing;
    auto note = [&missing](const std::string& name) {
        for (const std::string& each : missing) {
            if (each == name) {
                return;
            }
        }
        missing.push_back(name);
    };
    for (const std::string& name : platforms) {
        if (name == "xcb") {
            if (!displayArgument.empty() || !variable("DISPLAY").empty()) {
                return {};
            }
            note("DISPLAY");
        } else if (std::string_view(name).starts_with("wayland")) {
            if (waylandReachable()) {
                return {};
            }
            note("WAYLAND_DISPLAY");
        } else {
            return {};
        }
    }
    // Without a Wayland session Qt only tries xcb, but the user may simply be on neither.
    if (chosen.empty() && missing.size() == 1) {
        note("WAYLAND_DISPLAY");
    }
    if (missing.size() == 1) {
        return "no display to open a window on: " + missing[0] + " is not set";
    }
    return "no display to open a window on: neither DISPLAY nor WAYLAND_DISPLAY is set";
}

} // namespace horavex::platform
