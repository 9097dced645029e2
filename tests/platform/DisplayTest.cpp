/*
 * Tests MissingDisplay and the lookup of the display server's process against controlled
 * environments. MissingDisplay takes the -platform and -display arguments together with DISPLAY,
 * WAYLAND_DISPLAY, QT_QPA_PLATFORM, XDG_SESSION_TYPE and XDG_RUNTIME_DIR, and returns an empty
 * string when a display is usable, otherwise a one-line reason. Environment sets the variables for
 * a case and restores them when it goes out of scope. ListeningSocket binds a live Unix socket in
 * a temporary runtime folder, so that Wayland socket names can be made to answer or not.
 */
#include "platform/Display.h"
#include "TempDir.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace horavex;

namespace {

// Sets the variables for one case and puts the old values back at the end.
class Environment {
public:
    // Only the first `set` of a name records its old value, so a variable set twice in one scope
    // is still restored to what it was before either call. A `nullopt` value means unset.
    void set(const char* name, std::optional<std::string> value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    // Variables that were unset before are unset again rather than left empty.
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

private:
    // Holds each variable's value from before the first `set` in this scope, with `nullopt` when
    // it was unset.
    std::map<std::string, std::optional<std::string>> saved_;
};

// A Unix socket that accepts connections (the kernel queues them) while it lives.
class ListeningSocket {
public:
    explicit ListeningSocket(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address is zeroed first, and at most `sizeof(sun_path) - 1` bytes are copied, so the
        // path always ends in a terminator. A longer path is cut short.
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // A failed bind or listen is recorded as a test failure, and the object is still built.
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        // Connections queue in the backlog without being accepted, so connecting succeeds while
        // this object lives.
        EXPECT_EQ(::listen(fd_, 8), 0);
    }
    // Closing the socket leaves its file on disk, where nothing answers any more.
    ~ListeningSocket() { ::close(fd_); }
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

private:
    int fd_ = -1;
};

TEST(Display, MissingVariableOfTheChosenPlatformIsNamed) {
    testsupport::TempDir runtime;
    testsupport::TempDir waylandRuntime;
    // The runtime folder holds a live `wayland-1`. The second folder holds a live `wayland-0` for
    // the case that relies on the default name.
    const ListeningSocket compositor(runtime.file("wayland-1"));
    const ListeningSocket defaultCompositor(waylandRuntime.file("wayland-0"));
    // Left behind by a compositor that has gone: nothing listens.
    std::ofstream(runtime.file("wayland-0")) << "";
    // A case against this message checks only the prefix, because the absolute-path case appends
    // the path itself.
    const std::string deadSocket = "no Wayland compositor answers on WAYLAND_DISPLAY (";
    using Var = std::optional<std::string>;
    struct Case {
        const char* what;
        Var display, wayland, qpa, session;
        // Chooses which folder XDG_RUNTIME_DIR names: the one with a live `wayland-0` when true,
        // otherwise the one where `wayland-0` is a plain file.
        bool defaultSocket;
        std::string platformArgument, displayArgument;
        std::string expected; // empty: usable
    };
    const std::string none = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    // Example traces: "dead socket before X11" lists `wayland;xcb`, `wayland-9` does not exist,
    // but DISPLAY is `:0`, so the xcb entry makes the result usable. "dead default socket" has no
    // WAYLAND_DISPLAY and a `wayland-0` that is only a file, so the message names WAYLAND_DISPLAY.
    const Case cases[] = {
        {"nothing at all", {}, {}, {}, {}, false, "", "", none},
        {"empty values count as unset", "", "", "", {}, false, "", "", none},
        {"X11", ":0", {}, {}, {}, false, "", "", ""},
        {"Wayland", {}, "wayland-1", {}, "wayland", false, "", "", ""},
        {"Wayland session without a display", {}, {}, {}, "wayland", false, "", "", none},
        {"xcb chosen, only Wayland there",
         {},
         "wayland-1",
         "xcb",
         {},
         false,
         "",
         "",
         "DISPLAY is not set"},
        {"wayland chosen, only X11 there",
         ":0",
         {},
         "wayland",
         {},
         false,
         "",
         "",
         "WAYLAND_DISPLAY is not set"},
        {"wayland chosen, default socket", {}, {}, "wayland", {}, true, "", "", ""},
        {"dead socket", {}, "wayland-9", "wayland", {}, false, "", "", deadSocket},
        {"dead socket, absolute path",
         {},
         runtime.file("gone"),
         {},
         "wayland",
         false,
         "",
         "",
         deadSocket + runtime.file("gone") + ")"},
        {"dead default socket", {}, {}, "wayland", {}, false, "", "", "WAYLAND_DISPLAY is not set"},
        {"dead socket before X11", ":0", "wayland-9", "wayland;xcb", {}, false, "", "", ""},
        {"fallback list finds X11", ":0", {}, "wayland;xcb", {}, false, "", "", ""},
        {"fallback list finds nothing", {}, {}, "wayland-egl;xcb:nograb", {}, false, "", "", none},
        {"offscreen needs nothing", {}, {}, "offscreen", {}, false, "", "", ""},
        {"-platform wins over the variable", ":0", {}, "offscreen", {}, false, "xcb", "", ""},
        {"-platform xcb without DISPLAY",
         {},
         {},
         "offscreen",
         {},
         false,
         "xcb",
         "",
         "DISPLAY is not set"},
        {"-display stands for DISPLAY", {}, {}, {}, {}, false, "", ":3", ""},
    };
    for (const Case& c : cases) {
        // A fresh Environment for each case restores the variables at the end of each iteration,
        // so no case sees another's values.
        Environment env;
        env.set("DISPLAY", c.display);
        env.set("WAYLAND_DISPLAY", c.wayland);
        env.set("QT_QPA_PLATFORM", c.qpa);
        env.set("XDG_SESSION_TYPE", c.session);
        env.set("XDG_RUNTIME_DIR", c.defaultSocket ? waylandRuntime.path() : runtime.path());
        const std::string message = platform::MissingDisplay(c.platformArgument, c.displayArgument);
        if (c.expected.empty()) {
            EXPECT_EQ(message, "") << c.what;
        } else {
            // The expected text need only appear in the message, which must also be a single line.
            EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << c.what;
        }
    }
}

// The display's server is told by its process: the one answering now, none once it has gone,
// and another one when a new server has taken the same name (a display manager's, after the
// session's server ended): the display the windows were started on is gone all the same.
TEST(Display, ServerIsToldByItsProcess) {
    testsupport::TempDir runtime;
    Environment env;
    env.set("QT_QPA_PLATFORM", "wayland");
    env.set("XDG_RUNTIME_DIR", runtime.path());
    env.set("WAYLAND_DISPLAY", "wayland-7");
    const std::string path = runtime.file("wayland-7");

    // With no socket file at all, the result is 0.
    EXPECT_EQ(platform::DisplayServerProcess(""), 0) << "nothing listens yet";
    {
        ListeningSocket server(path);
        // The listener is this test process itself, so both the name lookup and the explicit path
        // give this pid.
        EXPECT_EQ(platform::DisplayServerProcess(""), static_cast<long>(::getpid()));
        EXPECT_EQ(platform::SocketServerProcess(path), static_cast<long>(::getpid()));
    }
    // The socket file is still there but nothing answers, which also gives 0.
    EXPECT_EQ(platform::DisplayServerProcess(""), 0) << "the server has gone";

    // Another process serves the same name now.
    ::unlink(path.c_str());
    // The pipe lets the parent wait until the other process is listening before it asks.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    // The forked process binds the same path, signals that it is ready, and waits until it is
    // killed.
    if (other == 0) {
        ::close(ready[0]);
        ListeningSocket server(path);
        const char up = 1;
        (void)!::write(ready[1], &up, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char up = 0;
    ASSERT_EQ(::read(ready[0], &up, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(platform::DisplayServerProcess(""), static_cast<long>(other));
    EXPECT_NE(platform::DisplayServerProcess(""), static_cast<long>(::getpid()));
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);

    // No local socket to ask: a remote X display, or a platform without a display server.
    env.set("QT_QPA_PLATFORM", "xcb");
    // A remote X display has no local socket to ask, so the result is 0.
    env.set("DISPLAY", "remote:0");
    EXPECT_EQ(platform::DisplayServerProcess(""), 0);
    env.set("QT_QPA_PLATFORM", "offscreen");
    EXPECT_EQ(platform::DisplayServerProcess(""), 0);
}

} // namespace
