/*
 * Watches logind's shutdown and sleep signals on the system bus and holds a delay inhibitor while
 * the session's end is recorded. The sd-bus functions are resolved once into a shared table. The
 * constructor connects and subscribes, giving the object itself to the signal callback, which
 * queues notices; process() hands them back after dispatching what the bus delivered. inhibit()
 * and release() take and drop logind's inhibitor descriptor, and the destructor drops it before
 * closing the bus.
 */
#include "Logind.h"

#include "Systemd.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace horavex::platform {

namespace {

// The sd-bus functions used here, found when first needed.
struct Bus {
    decltype(sd_bus_open_system)* openSystem =
        SystemdFunction<decltype(sd_bus_open_system)>("sd_bus_open_system");
    decltype(sd_bus_match_signal)* matchSignal =
        SystemdFunction<decltype(sd_bus_match_signal)>("sd_bus_match_signal");
    decltype(sd_bus_flush_close_unref)* close =
        SystemdFunction<decltype(sd_bus_flush_close_unref)>("sd_bus_flush_close_unref");
    decltype(sd_bus_get_fd)* getFd = SystemdFunction<decltype(sd_bus_get_fd)>("sd_bus_get_fd");
    decltype(sd_bus_call_method)* callMethod =
        SystemdFunction<decltype(sd_bus_call_method)>("sd_bus_call_method");
    decltype(sd_bus_message_read)* read =
        SystemdFunction<decltype(sd_bus_message_read)>("sd_bus_message_read");
    decltype(sd_bus_message_is_signal)* isSignal =
        SystemdFunction<decltype(sd_bus_message_is_signal)>("sd_bus_message_is_signal");
    decltype(sd_bus_message_unref)* unref =
        SystemdFunction<decltype(sd_bus_message_unref)>("sd_bus_message_unref");
    decltype(sd_bus_error_free)* errorFree =
        SystemdFunction<decltype(sd_bus_error_free)>("sd_bus_error_free");
    decltype(sd_bus_process)* process = SystemdFunction<decltype(sd_bus_process)>("sd_bus_process");

    // All ten must resolve; with any one missing the watch stays unavailable instead of calling
    // through a null pointer.
    bool complete() const {
        return openSystem && matchSignal && close && getFd && callMethod && read && isSignal &&
               unref && errorFree && process;
    }
};

// Built on the first call, so the library is looked up once per process and only when a watch is
// made.
const Bus& Sd() {
    static const Bus bus;
    return bus;
}

constexpr const char* Service = "org.freedesktop.login1";
constexpr const char* Path = "/org/freedesktop/login1";
constexpr const char* Manager = "org.freedesktop.login1.Manager";

} // namespace

LogindWatch::LogindWatch() {
    sd_bus* bus = nullptr;
    if (!Sd().complete() || Sd().openSystem(&bus) < 0) {
        return;
    }
    // Both signals carry one boolean: true when the shutdown or sleep is about to begin, false
    // when a shutdown was cancelled or the machine woke. The signal's name tells which pair
    // applies, and an unreadable message is dropped.
    auto onNotice = [](sd_bus_message* message, void* data, sd_bus_error*) -> int {
        auto* self = static_cast<LogindWatch*>(data);
        int starting = 0;
        if (Sd().read(message, "b", &starting) < 0) {
            return 0;
        }
        const bool shutdown = Sd().isSignal(message, Manager, "PrepareForShutdown") > 0;
        self->notices_.push_back(
            shutdown ? (starting ? Notice::ShutdownComing : Notice::ShutdownCancelled)
                     : (starting ? Notice::SleepComing : Notice::Resumed));
        return 0;
    };
    // The slot argument is null, so the subscriptions live as long as the bus connection. On
    // failure the connection is closed and bus_ stays null, which keeps available() false.
    if (Sd().matchSignal(bus, nullptr, Service, Path, Manager, "PrepareForShutdown", onNotice,
                         this) < 0 ||
        Sd().matchSignal(bus, nullptr, Service, Path, Manager, "PrepareForSleep", onNotice, this) <
            0) {
        Sd().close(bus);
        return;
    }
    bus_ = bus;
}

LogindWatch::~LogindWatch() {
    release();
    if (bus_ != nullptr) {
        Sd().close(bus_);
    }
}

int LogindWatch::fd() const {
    return bus_ != nullptr ? Sd().getFd(bus_) : -1;
}

bool LogindWatch::inhibit() {
    if (bus_ == nullptr) {
        return false;
    }
    if (inhibitor_ >= 0) {
        return true;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int fd = -1;
    // Asks for a delay lock on both shutdown and sleep. The reply carries a Unix descriptor, and
    // the lock lasts while a copy of it stays open.
    if (Sd().callMethod(bus_, Service, Path, Manager, "Inhibit", &error, &reply, "ssss",
                        "shutdown:sleep", "Horavex", "Recording the end of the session",
                        "delay") >= 0 &&
        Sd().read(reply, "h", &fd) >= 0 && fd >= 0) {
        inhibitor_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 3); // the reply's own copy goes with it
    }
    Sd().unref(reply);
    Sd().errorFree(&error);
    return inhibitor_ >= 0;
}

void LogindWatch::release() {
    if (inhibitor_ >= 0) {
        ::close(inhibitor_);
        inhibitor_ = -1;
    }
}

std::vector<LogindWatch::Notice> LogindWatch::process() {
    if (bus_ != nullptr) {
        // Dispatches queued messages until sd_bus_process reports nothing left (0) or an error;
        // meanwhile the signal callback appends to notices_.
        while (Sd().process(bus_, nullptr) > 0) {
        }
    }
    std::vector<Notice> notices;
    notices.swap(notices_);
    return notices;
}

} // namespace horavex::platform
