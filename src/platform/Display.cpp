#include "Display.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace horavex::platform {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

long SocketServerProcess(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        return 0;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    socklen_t length = sizeof(address);
    if (path.front() == '@') {
        address.sun_path[0] = '\0';
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    long server = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        ucred peer{};
        socklen_t size = sizeof(peer);
        server = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0
                     ? static_cast<long>(peer.pid)
                     : -1;
    }
    ::close(fd);
    return server;
}

namespace {

// Whether something accepts connections on the Unix socket at `path`. A socket left behind by
// a compositor that has gone refuses them.
bool socketAnswers(const std::string& path) {
    return SocketServerProcess(path) != 0;
}

// The socket the Wayland client library connects to: WAYLAND_DISPLAY, or wayland-0 when it is
// unset; a name is looked up in XDG_RUNTIME_DIR, an absolute path taken as it is. Empty for a
// name when XDG_RUNTIME_DIR is not set.
std::string waylandSocket() {
    std::string name = variable("WAYLAND_DISPLAY");
    if (name.empty()) {
        name = "wayland-0";
    }
    if (name.front() == '/') {
        return name;
    }
    const std::string runtime = variable("XDG_RUNTIME_DIR");
    return runtime.empty() ? std::string() : runtime + "/" + name;
}

// Why the Wayland client library would fail to connect; empty when a compositor answers.
std::string waylandProblem() {
    const std::string name = variable("WAYLAND_DISPLAY");
    const std::string path = waylandSocket();
    if (name.empty()) {
        // The client library falls back to wayland-0 when the variable is unset.
        if (!path.empty() && socketAnswers(path)) {
            return {};
        }
        return "WAYLAND_DISPLAY is not set";
    }
    if (path.empty()) {
        return "WAYLAND_DISPLAY is " + name + " but XDG_RUNTIME_DIR is not set";
    }
    if (socketAnswers(path)) {
        return {};
    }
    return "no Wayland compositor answers on WAYLAND_DISPLAY (" + path + ")";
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

// The platforms Qt tries, in order: the -platform option, else QT_QPA_PLATFORM, else its own
// choice (Wayland first in a Wayland session, then xcb).
std::vector<std::string> platformsTried(const std::string& platformArgument) {
    const std::string chosen =
        platformArgument.empty() ? variable("QT_QPA_PLATFORM") : platformArgument;
    std::vector<std::string> platforms = split(chosen);
    if (platforms.empty()) {
        if (!variable("WAYLAND_DISPLAY").empty() || variable("XDG_SESSION_TYPE") == "wayland") {
            platforms.emplace_back("wayland");
        }
        platforms.emplace_back("xcb");
    }
    return platforms;
}

// The Unix socket of a local X display (":N" or ":N.S"); empty for any other display name.
std::string localXSocket(const std::string& display) {
    if (display.size() < 2 || display[0] != ':') {
        return {};
    }
    const std::string number = display.substr(1, display.find('.') - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        return {};
    }
    return "/tmp/.X11-unix/X" + number;
}

std::string xDisplay(const std::string& displayArgument) {
    return displayArgument.empty() ? variable("DISPLAY") : displayArgument;
}

} // namespace

std::string UnreachableDisplay(const std::string& platformArgument,
                               const std::string& displayArgument) {
    if (platformsTried(platformArgument).front() != "xcb") {
        return {};
    }
    const std::string display = xDisplay(displayArgument);
    // Only a local display is checked: its server listens on a Unix socket.
    const std::string socket = localXSocket(display);
    if (socket.empty() || socketAnswers(socket) || socketAnswers("@" + socket)) {
        return {};
    }
    return "cannot open a window: could not connect to display " + display;
}

long DisplayServerProcess(const std::string& platformArgument, const std::string& displayArgument) {
    const std::string first = platformsTried(platformArgument).front();
    if (first == "xcb") {
        const std::string socket = localXSocket(xDisplay(displayArgument));
        if (socket.empty()) {
            return 0;
        }
        const long server = SocketServerProcess(socket);
        return server != 0 ? server : SocketServerProcess("@" + socket);
    }
    if (first == "wayland") {
        const std::string socket = waylandSocket();
        return socket.empty() ? 0 : SocketServerProcess(socket);
    }
    return 0;
}

std::string MissingDisplay(const std::string& platformArgument,
                           const std::string& displayArgument) {
    const std::string chosen =
        platformArgument.empty() ? variable("QT_QPA_PLATFORM") : platformArgument;
    const std::vector<std::string> platforms = platformsTried(platformArgument);
    std::vector<std::string> problems;
    auto note = [&problems](const std::string& problem) {
        for (const std::string& each : problems) {
            if (each == problem) {
                return;
            }
        }
        problems.push_back(problem);
    };
    const std::string noDisplay = "DISPLAY is not set";
    const std::string noWayland = "WAYLAND_DISPLAY is not set";
    for (const std::string& name : platforms) {
        if (name == "xcb") {
            if (!displayArgument.empty() || !variable("DISPLAY").empty()) {
                return {};
            }
            note(noDisplay);
        } else if (std::string_view(name).starts_with("wayland")) {
            const std::string problem = waylandProblem();
            if (problem.empty()) {
                return {};
            }
            note(problem);
        } else {
            return {};
        }
    }
    // Without a Wayland session Qt only tries xcb, but the user may simply be on neither.
    if (chosen.empty() && problems.size() == 1 && problems[0] == noDisplay) {
        note(noWayland);
    }
    if (problems.size() == 2 && problems[0] == noWayland && problems[1] == noDisplay) {
        std::swap(problems[0], problems[1]);
    }
    if (problems.size() == 2 && problems[0] == noDisplay && problems[1] == noWayland) {
        return "no display to open a window on: neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    std::string text = "no display to open a window on: ";
    for (std::size_t i = 0; i < problems.size(); ++i) {
        text += (i == 0 ? "" : "; ") + problems[i];
    }
    return text;
}

} // namespace horavex::platform
