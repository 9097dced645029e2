#include "Logind.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace horavex::platform {

namespace {

constexpr const char* Service = "org.freedesktop.login1";
constexpr const char* Path = "/org/freedesktop/login1";
constexpr const char* Manager = "org.freedesktop.login1.Manager";

} // namespace

LogindWatch::LogindWatch() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) {
        return;
    }
    auto onNotice = [](sd_bus_message* message, void* data, sd_bus_error*) -> int {
        auto* self = static_cast<LogindWatch*>(data);
        int starting = 0;
        if (sd_bus_message_read(message, "b", &starting) < 0) {
            return 0;
        }
        const bool shutdown = sd_bus_message_is_signal(message, Manager, "PrepareForShutdown") > 0;
        self->notices_.push_back(
            shutdown ? (starting ? Notice::ShutdownComing : Notice::ShutdownCancelled)
                     : (starting ? Notice::SleepComing : Notice::Resumed));
        return 0;
    };
    if (sd_bus_match_signal(bus, nullptr, Service, Path, Manager, "PrepareForShutdown", onNotice,
                            this) < 0 ||
        sd_bus_match_signal(bus, nullptr, Service, Path, Manager, "PrepareForSleep", onNotice,
                            this) < 0) {
        sd_bus_flush_close_unref(bus);
        return;
    }
    bus_ = bus;
}

LogindWatch::~LogindWatch() {
    release();
    if (bus_ != nullptr) {
        sd_bus_flush_close_unref(bus_);
    }
}

int LogindWatch::fd() const {
    return bus_ != nullptr ? sd_bus_get_fd(bus_) : -1;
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
    if (sd_bus_call_method(bus_, Service, Path, Manager, "Inhibit", &error, &reply, "ssss",
                           "shutdown:sleep", "Horavex", "Recording the end of the session",
                           "delay") >= 0 &&
        sd_bus_message_read(reply, "h", &fd) >= 0 && fd >= 0) {
        inhibitor_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 3); // the reply's own copy goes with it
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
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
        while (sd_bus_process(bus_, nullptr) > 0) {
        }
    }
    std::vector<Notice> notices;
    notices.swap(notices_);
    return notices;
}

} // namespace horavex::platform
