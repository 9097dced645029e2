/*
 * Checks, before Qt starts, whether the display of the first platform it would try answers, by
 * connecting to that display's Unix socket. UnreachableDisplay returns one line naming the
 * display, or empty when it answers, cannot be checked or the platform is neither xcb nor Wayland.
 */
#include "DisplayProbe.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace horavex::platform {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Connects to a Unix socket by path (or, with a leading '@', in the abstract namespace).
bool answers(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that would not fit sun_path with its terminator is treated as not answering.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    // An abstract name is sized exactly, its leading '@' replaced by a null byte; a file path
    // passes the whole zeroed structure, which ends it with a null.
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    if (path[0] == '@') {
        address.sun_path[0] = '\0';
    } else {
        length = sizeof address;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return true; // cannot tell: let the toolkit try
    }
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return connected;
}

// Only the first entry counts, without its options: "xcb:foo;wayland" gives "xcb"; with none
// chosen, Wayland when the session looks like one, else xcb.
std::string firstPlatform(const std::string& platformArgument) {
    std::string chosen = platformArgument.empty() ? variable("QT_QPA_PLATFORM") : platformArgument;
    chosen = chosen.substr(0, chosen.find(';'));
    chosen = chosen.substr(0, chosen.find(':'));
    if (!chosen.empty()) {
        return chosen;
    }
    if (!variable("WAYLAND_DISPLAY").empty() || variable("XDG_SESSION_TYPE") == "wayland") {
        return "wayland";
    }
    return "xcb";
}

} // namespace

std::string UnreachableDisplay(const std::string& platformArgument,
                               const std::string& displayArgument) {
    const std::string platform = firstPlatform(platformArgument);
    if (platform == "xcb") {
        const std::string display = displayArgument.empty() ? variable("DISPLAY") : displayArgument;
        // Only a local display (":N" or ":N.S") is checked here.
        if (display.size() < 2 || display[0] != ':') {
            return {};
        }
        // ":1.0" gives "1" and the socket /tmp/.X11-unix/X1, tried as a file and in the abstract
        // namespace; ":1" has no dot, so npos - 1 takes the rest.
        const std::string number = display.substr(1, display.find('.') - 1);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
            return {};
        }
        const std::string socket = "/tmp/.X11-unix/X" + number;
        if (answers(socket) || answers("@" + socket)) {
            return {};
        }
        return "cannot open a window: could not connect to display " + display;
    }
    if (std::string_view(platform).starts_with("wayland")) {
        std::string name = variable("WAYLAND_DISPLAY");
        if (name.empty()) {
            name = "wayland-0";
        }
        const std::string path = name[0] == '/' ? name : variable("XDG_RUNTIME_DIR") + "/" + name;
        if (answers(path)) {
            return {};
        }
        return "cannot open a window: no Wayland compositor answers at WAYLAND_DISPLAY=" + name;
    }
    return {};
}

} // namespace horavex::platform
