#include "MachineLogClient.h"

#include "Systemd.h"

#include <cerrno>
#include <cstring>
#include <systemd/sd-bus.h>

namespace horavex::platform {

namespace {

constexpr const char* Name = "org.horavex.Horavex1";
constexpr const char* Path = "/org/horavex/Horavex1";
constexpr const char* Interface = "org.horavex.Horavex1";

// The sd-bus functions used here, found when first needed.
struct Bus {
#define HORAVEX_SD(name) decltype(::name)* name = SystemdFunction<decltype(::name)>(#name)
    HORAVEX_SD(sd_bus_open_system);
    HORAVEX_SD(sd_bus_flush_close_unref);
    HORAVEX_SD(sd_bus_call_method);
    HORAVEX_SD(sd_bus_call_method_async);
    HORAVEX_SD(sd_bus_process);
    HORAVEX_SD(sd_bus_wait);
    HORAVEX_SD(sd_bus_message_read);
    HORAVEX_SD(sd_bus_message_enter_container);
    HORAVEX_SD(sd_bus_message_exit_container);
    HORAVEX_SD(sd_bus_message_peek_type);
    HORAVEX_SD(sd_bus_message_skip);
    HORAVEX_SD(sd_bus_message_unref);
    HORAVEX_SD(sd_bus_message_is_method_error);
    HORAVEX_SD(sd_bus_message_get_error);
    HORAVEX_SD(sd_bus_error_free);
#undef HORAVEX_SD

    bool complete() const {
        return sd_bus_open_system && sd_bus_flush_close_unref && sd_bus_call_method &&
               sd_bus_call_method_async && sd_bus_process && sd_bus_wait && sd_bus_message_read &&
               sd_bus_message_enter_container && sd_bus_message_exit_container &&
               sd_bus_message_peek_type && sd_bus_message_skip && sd_bus_message_unref &&
               sd_bus_message_is_method_error && sd_bus_message_get_error && sd_bus_error_free;
    }
};

const Bus& Sd() {
    static const Bus bus;
    return bus;
}

std::string Text(const char* text) {
    return text != nullptr ? text : "";
}

// A reply, or the error of the call as ServiceError.
class Reply {
public:
    Reply(sd_bus* bus, const char* method, const char* types = "", const char* argument = nullptr) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r = argument != nullptr
                          ? Sd().sd_bus_call_method(bus, Name, Path, Interface, method, &error,
                                                    &message_, types, argument)
                          : Sd().sd_bus_call_method(bus, Name, Path, Interface, method, &error,
                                                    &message_, types);
        if (r < 0) {
            const std::string what =
                Text(error.name) + ": " + (error.message ? error.message : std::strerror(-r));
            Sd().sd_bus_error_free(&error);
            throw ServiceError("the machine's log service (" + std::string(Name) + ") failed " +
                               method + ": " + what);
        }
        Sd().sd_bus_error_free(&error);
    }
    ~Reply() { Sd().sd_bus_message_unref(message_); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    sd_bus_message* get() const { return message_; }

private:
    sd_bus_message* message_ = nullptr;
};

void Check(int r, const char* what) {
    if (r < 0) {
        throw ServiceError(std::string("the machine's log service's answer to ") + what +
                           " cannot be read: " + std::strerror(-r));
    }
}

// Reads a(susxxsss) into `logins`.
int ReadLogins(sd_bus_message* m, std::vector<ServiceLogin>& logins) {
    int r = Sd().sd_bus_message_enter_container(m, 'a', "(susxxsss)");
    while (r >= 0) {
        const char* texts[6] = {};
        ServiceLogin login;
        r = Sd().sd_bus_message_read(m, "(susxxsss)", &texts[0], &login.uid, &texts[1],
                                     &login.fromUs, &login.toUs, &texts[2], &texts[3], &texts[4]);
        if (r <= 0) {
            break;
        }
        login.sessionId = Text(texts[0]);
        login.user = Text(texts[1]);
        login.tty = Text(texts[2]);
        login.seat = Text(texts[3]);
        login.remoteHost = Text(texts[4]);
        logins.push_back(std::move(login));
    }
    return r < 0 ? r : Sd().sd_bus_message_exit_container(m);
}

} // namespace

std::unique_ptr<MachineLogClient> MachineLogClient::Connect() {
    sd_bus* bus = nullptr;
    if (!Sd().complete() || Sd().sd_bus_open_system(&bus) < 0) {
        return nullptr;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int owned = 0;
    const int r =
        Sd().sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s", Name);
    if (r >= 0 && Sd().sd_bus_message_read(reply, "b", &owned) < 0) {
        owned = 0;
    }
    Sd().sd_bus_message_unref(reply);
    Sd().sd_bus_error_free(&error);
    if (r < 0 || !owned) {
        Sd().sd_bus_flush_close_unref(bus);
        return nullptr;
    }
    return std::unique_ptr<MachineLogClient>(new MachineLogClient(bus));
}

MachineLogClient::~MachineLogClient() {
    Sd().sd_bus_flush_close_unref(bus_);
}

std::vector<ServiceSession> MachineLogClient::log() {
    const Reply reply(bus_, "GetLog");
    sd_bus_message* m = reply.get();
    std::vector<ServiceSession> sessions;
    int r = Sd().sd_bus_message_enter_container(m, 'a', "(iddbsa{sv})");
    while (r >= 0 && (r = Sd().sd_bus_message_enter_container(m, 'r', "iddbsa{sv}")) > 0) {
        ServiceSession session;
        int crash = 0;
        const char* user = nullptr;
        r = Sd().sd_bus_message_read(m, "iddbs", &session.slot, &session.login, &session.end,
                                     &crash, &user);
        session.crash = crash != 0;
        session.user = Text(user);
        if (r >= 0) {
            r = Sd().sd_bus_message_enter_container(m, 'a', "{sv}");
        }
        while (r >= 0 && (r = Sd().sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
            const char* key = nullptr;
            const char* contents = nullptr;
            if ((r = Sd().sd_bus_message_read(m, "s", &key)) < 0 ||
                (r = Sd().sd_bus_message_peek_type(m, nullptr, &contents)) < 0) {
                break;
            }
            const std::string name = Text(key);
            const std::string type = Text(contents);
            std::int64_t us = 0;
            const char* text = nullptr;
            if (name == "BootId" && type == "s") {
                r = Sd().sd_bus_message_read(m, "v", "s", &text);
                session.bootId = Text(text);
            } else if (name == "Logins" && type == "a(susxxsss)") {
                r = Sd().sd_bus_message_enter_container(m, 'v', "a(susxxsss)");
                if (r >= 0) {
                    r = ReadLogins(m, session.logins);
                }
                if (r >= 0) {
                    r = Sd().sd_bus_message_exit_container(m);
                }
            } else if ((name == "LoginUtc" || name == "EndUtc") && type == "x") {
                r = Sd().sd_bus_message_read(m, "v", "x", &us);
                (name == "LoginUtc" ? session.loginUtcUs : session.endUtcUs) = us;
            } else {
                r = Sd().sd_bus_message_skip(m, "v");
            }
            if (r >= 0) {
                r = Sd().sd_bus_message_exit_container(m);
            }
        }
        if (r >= 0) {
            r = Sd().sd_bus_message_exit_container(m); // a{sv}
        }
        if (r >= 0) {
            r = Sd().sd_bus_message_exit_container(m); // the struct
        }
        sessions.push_back(std::move(session));
    }
    Check(r, "GetLog");
    return sessions;
}

} // namespace horavex::platform
