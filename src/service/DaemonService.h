#pragma once

// The daemon's bus object, shared by its parts: the reads and the loop (Daemon.cpp), the
// changes under polkit (DaemonChanges.cpp) and logind (DaemonLogind.cpp). Internal to the service.

#include "Daemon.h"

#include "BusRules.h"
#include "platform/ClockChange.h"
#include "platform/EndSignals.h"
#include "platform/RegistryError.h"
#include "platform/SystemClock.h"
#include "store/BootLogins.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sys/epoll.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>
#include <unistd.h>

namespace horavex::service::bus {

inline constexpr const char* BusName = "org.horavex.Horavex1";
inline constexpr const char* ObjectPath = "/org/horavex/Horavex1";
inline constexpr const char* Interface = "org.horavex.Horavex1";
inline constexpr const char* NotAuthorizedError = "org.horavex.Horavex1.Error.NotAuthorized";
inline constexpr const char* FailedError = "org.horavex.Horavex1.Error.Failed";

inline constexpr const char* PolkitService = "org.freedesktop.PolicyKit1";
inline constexpr const char* PolkitPath = "/org/freedesktop/PolicyKit1/Authority";
inline constexpr const char* PolkitInterface = "org.freedesktop.PolicyKit1.Authority";

inline constexpr const char* LogindService = "org.freedesktop.login1";
inline constexpr const char* LogindPath = "/org/freedesktop/login1";
inline constexpr const char* LogindManager = "org.freedesktop.login1.Manager";
inline constexpr const char* LogindSession = "org.freedesktop.login1.Session";
inline constexpr const char* PropertiesInterface = "org.freedesktop.DBus.Properties";

// The stamp may come this late, so the kernel can wake the service together with others.
inline constexpr std::uint64_t StampAccuracyUs = 50'000;

inline std::int64_t NowUs() {
    return platform::UnixTimeMs() * 1000;
}

inline std::string Text(const char* text) {
    return text != nullptr ? text : "";
}

struct SlotUnref {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using SlotPtr = std::unique_ptr<sd_bus_slot, SlotUnref>;

struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

// Skips the rest of a container the reader is in, up to its end.
inline int SkipRest(sd_bus_message* message) {
    int r = 0;
    while ((r = sd_bus_message_at_end(message, 0)) == 0) {
        if ((r = sd_bus_message_skip(message, nullptr)) < 0) {
            return r;
        }
    }
    return r;
}

// Appends logins as a(susxxsss).
inline int AppendLogins(sd_bus_message* m, const std::vector<Login>& logins) {
    int r = sd_bus_message_open_container(m, 'a', "(susxxsss)");
    for (const Login& login : logins) {
        if (r < 0) {
            break;
        }
        r = sd_bus_message_append(m, "(susxxsss)", login.sessionId.c_str(), login.uid,
                                  login.user.c_str(), login.fromUs, login.toUs, login.tty.c_str(),
                                  login.seat.c_str(), login.remoteHost.c_str());
    }
    return r < 0 ? r : sd_bus_message_close_container(m);
}

// A change held until polkit answers.
struct PendingChange;

// What logind's session is to the service.
struct WatchedSession {
    enum class State { Reading, Open, Ignored };
    std::string path;
    State state = State::Reading;
    SlotPtr reading;     // the property read in flight
    SlotPtr checking;    // the state's read in flight (checkClosing)
    Login login;         // once Open
    bool listed = false; // found by ListSessions at the start, not announced by SessionNew
};

class Service {
public:
    Service(MachineLog& log, const platform::Registry& registry, std::ostream& err)
        : log_(log), registry_(registry), err_(err) {}
    ~Service();
    int run();

    // The bus's handlers.
    static int GetLog(sd_bus_message* m, void* data, sd_bus_error* error);
    static int GetSettings(sd_bus_message* m, void* data, sd_bus_error* error);
    static int GetCurrentSession(sd_bus_message* m, void* data, sd_bus_error* error);
    static int GetLogins(sd_bus_message* m, void* data, sd_bus_error* error);
    static int ClearLog(sd_bus_message* m, void* data, sd_bus_error* error);
    static int SetSettings(sd_bus_message* m, void* data, sd_bus_error* error);
    static int ImportHistory(sd_bus_message* m, void* data, sd_bus_error* error);

private:
    friend struct PendingChange;
    template <class Body> int answer(sd_bus_error* error, Body body);
    int askPolkit(sd_bus_message* call, Guarded what, std::vector<SettingArgument> settings);
    static int onPolkitReply(sd_bus_message* reply, void* data, sd_bus_error* error);
    static int onCallerThere(sd_bus_message* reply, void* data, sd_bus_error* error);
    void carryOut(PendingChange& change);
    void emit(const std::vector<Change>& changes);
    void warn(const std::string& text) { err_ << "horavexd: " << text << std::endl; }

    bool watchLogind();
    bool readSession(const std::string& id, const std::string& path, bool listed);
    void listedRead();
    static int onSessionNew(sd_bus_message* m, void* data, sd_bus_error* error);
    static int onSessionRemoved(sd_bus_message* m, void* data, sd_bus_error* error);
    static int onSessionProperties(sd_bus_message* m, void* data, sd_bus_error* error);
    static int onSessionRead(sd_bus_message* reply, void* data, sd_bus_error* error);
    static int onSessionState(sd_bus_message* reply, void* data, sd_bus_error* error);
    static int onSessionList(sd_bus_message* reply, void* data, sd_bus_error* error);
    static int onPrepareForShutdown(sd_bus_message* m, void* data, sd_bus_error* error);
    static int onInhibitor(sd_bus_message* reply, void* data, sd_bus_error* error);
    void sessionProperties(const std::string& id, sd_bus_message* properties);
    void endLogin(const std::string& id);
    void checkClosing();
    void inhibit();
    void releaseInhibitor();

    static int onStamp(sd_event_source* source, std::uint64_t usec, void* data);
    static int onClock(sd_event_source* source, int fd, std::uint32_t events, void* data);
    static int onEndSignal(sd_event_source* source, int fd, std::uint32_t events, void* data);
    void stop();

    MachineLog& log_;
    const platform::Registry& registry_;
    std::ostream& err_;
    // The log as GetLog last read it, until the service writes again: readers in a loop cost
    // the store nothing between two stamps.
    struct LogRead {
        std::vector<store::StoredSession> sessions;
        std::map<int, std::vector<store::BootLogin>> logins;
    };
    std::optional<LogRead> read_;
    sd_event* event_ = nullptr;
    sd_bus* bus_ = nullptr;
    std::vector<SlotPtr> slots_; // the object and the signal matches
    std::list<std::unique_ptr<PendingChange>> pending_;
    std::map<std::string, WatchedSession> sessions_; // by logind's session id
    SlotPtr listing_;
    int listedReads_ = 0; // ListSessions' sessions whose properties are still being read
    SlotPtr inhibiting_;
    int inhibitor_ = -1;
    std::unique_ptr<platform::ClockChangeWatch> clock_;
    std::unique_ptr<platform::EndSignals> signals_;
    bool stopped_ = false;
};

struct PendingChange {
    Service* service = nullptr;
    Guarded what = Guarded::ClearLog;
    std::vector<SettingArgument> settings;
    MessagePtr call;
    SlotPtr polkit;
};

// The data of a session's property read: the service and the session's id.
struct SessionRead {
    Service* service;
    std::string id;
};

template <class Body> int Service::answer(sd_bus_error* error, Body body) {
    try {
        return body();
    } catch (const InvalidRequest& failure) {
        return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, failure.what());
    } catch (const std::exception& failure) {
        warn(failure.what());
        return sd_bus_error_set(error, FailedError, failure.what());
    }
}

} // namespace horavex::service::bus
