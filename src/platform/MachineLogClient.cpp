/*
 * Fetches the machine's session log from horavexd with one GetLog call on the system bus and
 * decodes the reply into ServiceSession records. ReadMachineLog opens the bus and sends the call
 * without activating the service. It passes the reply to ReadSessions, which reads each session's
 * fixed fields and its property dictionary, calling ReadLogins for the nested logins when asked. A
 * service that is absent yields no value; any other failure or unreadable reply is thrown as
 * ServiceError after the bus objects are released.
 */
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
// Declares a member named after each sd-bus function, typed as a pointer to it and filled by
// SystemdFunction from the symbol's own name.
#define HORAVEX_SD(name) decltype(::name)* name = SystemdFunction<decltype(::name)>(#name)
    HORAVEX_SD(sd_bus_open_system);
    HORAVEX_SD(sd_bus_flush_close_unref);
    HORAVEX_SD(sd_bus_message_new_method_call);
    HORAVEX_SD(sd_bus_message_set_auto_start);
    HORAVEX_SD(sd_bus_call);
    HORAVEX_SD(sd_bus_error_has_name);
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

    // With any symbol unresolved, ReadMachineLog reports no log instead of calling through a null
    // pointer.
    bool complete() const {
        return sd_bus_open_system && sd_bus_flush_close_unref && sd_bus_message_new_method_call &&
               sd_bus_message_set_auto_start && sd_bus_call && sd_bus_error_has_name &&
               sd_bus_message_read && sd_bus_message_enter_container &&
               sd_bus_message_exit_container && sd_bus_message_peek_type && sd_bus_message_skip &&
               sd_bus_message_unref && sd_bus_message_is_method_error && sd_bus_message_get_error &&
               sd_bus_error_free;
    }
};

const Bus& Sd() {
    static const Bus bus;
    return bus;
}

// Maps a null C string to an empty one, since std::string cannot be built from a null pointer.
std::string Text(const char* text) {
    return text != nullptr ? text : "";
}

// sd-bus reports failures as negative errno values, hence strerror(-r); `what` names the call in
// the message.
void Check(int r, const char* what) {
    if (r < 0) {
        throw ServiceError(std::string("the machine's log service's answer to ") + what +
                           " cannot be read: " + std::strerror(-r));
    }
}

// Reads a(susxxsss) into `logins`.
int ReadLogins(sd_bus_message* m, std::vector<ServiceLogin>& logins) {
    // r holds the last sd-bus result. Reading a struct returns 0 once the array is exhausted,
    // which ends the loop; a negative value is passed back without leaving the container.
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

// GetLog's reply: a(iddbsa{sv}).
std::vector<ServiceSession> ReadSessions(sd_bus_message* m, bool withLogins) {
    std::vector<ServiceSession> sessions;
    int r = Sd().sd_bus_message_enter_container(m, 'a', "(iddbsa{sv})");
    // Each pass enters one session struct. A return of 0 means no entries are left, so the loop
    // ends with r at 0 and Check lets it through.
    while (r >= 0 && (r = Sd().sd_bus_message_enter_container(m, 'r', "iddbsa{sv}")) > 0) {
        ServiceSession session;
        int crash = 0;
        const char* user = nullptr;
        // A D-Bus boolean is read into an int, so crash is converted afterwards.
        r = Sd().sd_bus_message_read(m, "iddbs", &session.slot, &session.login, &session.end,
                                     &crash, &user);
        session.crash = crash != 0;
        session.user = Text(user);
        if (r >= 0) {
            r = Sd().sd_bus_message_enter_container(m, 'a', "{sv}");
        }
        // Walks the property dictionary one entry at a time. Only the keys below with the expected
        // variant type are decoded; any other key or type is skipped whole, so extra properties do
        // not make the reply unreadable.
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
            } else if (withLogins && name == "Logins" && type == "a(susxxsss)") {
                r = Sd().sd_bus_message_enter_container(m, 'v', "a(susxxsss)");
                if (r >= 0) {
                    r = ReadLogins(m, session.logins);
                }
                if (r >= 0) {
                    r = Sd().sd_bus_message_exit_container(m);
                }
            } else if ((name == "LoginUtc" || name == "EndUtc") && type == "x") {
                // The optional times are set only when their key is present, so a reply without
                // them leaves loginUtcUs and endUtcUs empty.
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
        // A session is kept even after a failed read, but Check then throws and the partial list
        // is discarded.
        sessions.push_back(std::move(session));
    }
    Check(r, "GetLog");
    return sessions;
}

} // namespace

std::optional<std::vector<ServiceSession>> ReadMachineLog(bool withLogins) {
    sd_bus* bus = nullptr;
    if (!Sd().complete() || Sd().sd_bus_open_system(&bus) < 0) {
        return std::nullopt;
    }
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // Asked directly, without starting the service: a name nobody owns is an answer too, and
    // one round trip fewer than asking the bus first.
    int r = Sd().sd_bus_message_new_method_call(bus, &call, Name, Path, Interface, "GetLog");
    if (r >= 0) {
        r = Sd().sd_bus_message_set_auto_start(call, 0);
    }
    if (r >= 0) {
        r = Sd().sd_bus_call(bus, call, 0, &error, &reply);
    }
    std::optional<std::vector<ServiceSession>> sessions;
    std::string failure;
    if (r >= 0) {
        try {
            sessions = ReadSessions(reply, withLogins);
        } catch (const ServiceError& unreadable) {
            failure = unreadable.what();
        }
    } else if (!Sd().sd_bus_error_has_name(&error, "org.freedesktop.DBus.Error.ServiceUnknown") &&
               !Sd().sd_bus_error_has_name(&error, "org.freedesktop.DBus.Error.NameHasNoOwner")) {
        // ServiceUnknown and NameHasNoOwner mean nobody owns the name. Both leave failure and
        // sessions empty, so the caller gets no log rather than an error.
        failure = std::string("the machine's log service (") + Name +
                  ") failed GetLog: " + Text(error.name) + ": " +
                  (error.message ? error.message : std::strerror(-r));
    }
    // Everything is released before any throw, so neither a decoding error nor a failed call
    // leaves the bus or its messages behind.
    Sd().sd_bus_error_free(&error);
    Sd().sd_bus_message_unref(reply);
    Sd().sd_bus_message_unref(call);
    Sd().sd_bus_flush_close_unref(bus);
    if (!failure.empty()) {
        throw ServiceError(failure);
    }
    return sessions;
}

} // namespace horavex::platform
