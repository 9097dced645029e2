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

namespace horavex::service {

namespace {

constexpr const char* BusName = "org.horavex.Horavex1";
constexpr const char* ObjectPath = "/org/horavex/Horavex1";
constexpr const char* Interface = "org.horavex.Horavex1";
constexpr const char* NotAuthorizedError = "org.horavex.Horavex1.Error.NotAuthorized";
constexpr const char* FailedError = "org.horavex.Horavex1.Error.Failed";

constexpr const char* PolkitService = "org.freedesktop.PolicyKit1";
constexpr const char* PolkitPath = "/org/freedesktop/PolicyKit1/Authority";
constexpr const char* PolkitInterface = "org.freedesktop.PolicyKit1.Authority";

constexpr const char* LogindService = "org.freedesktop.login1";
constexpr const char* LogindPath = "/org/freedesktop/login1";
constexpr const char* LogindManager = "org.freedesktop.login1.Manager";
constexpr const char* LogindSession = "org.freedesktop.login1.Session";
constexpr const char* PropertiesInterface = "org.freedesktop.DBus.Properties";

// The stamp may come this late, so the kernel can wake the service together with others.
constexpr std::uint64_t StampAccuracyUs = 50'000;

std::int64_t NowUs() {
    return platform::UnixTimeMs() * 1000;
}

std::string Text(const char* text) {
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
int SkipRest(sd_bus_message* message) {
    int r = 0;
    while ((r = sd_bus_message_at_end(message, 0)) == 0) {
        if ((r = sd_bus_message_skip(message, nullptr)) < 0) {
            return r;
        }
    }
    return r;
}

// Appends logins as a(susxxsss).
int AppendLogins(sd_bus_message* m, const std::vector<Login>& logins) {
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

Service::~Service() {
    // A caller still waiting for polkit hears that nothing was done.
    for (auto& change : pending_) {
        change->polkit.reset();
        sd_bus_reply_method_errorf(change->call.get(), FailedError,
                                   "the service stopped before polkit answered; nothing changed");
    }
    pending_.clear();
    sessions_.clear();
    listing_.reset();
    inhibiting_.reset();
    releaseInhibitor();
    slots_.clear();
    if (bus_ != nullptr) {
        sd_bus_flush_close_unref(bus_);
    }
    if (event_ != nullptr) {
        sd_event_unref(event_);
    }
}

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

void Service::emit(const std::vector<Change>& changes) {
    read_.reset(); // every write of the log goes through here
    std::vector<Change> sent;
    for (Change change : changes) {
        if (std::find(sent.begin(), sent.end(), change) != sent.end()) {
            continue;
        }
        sent.push_back(change);
        const int r =
            sd_bus_emit_signal(bus_, ObjectPath, Interface, "Changed", "s", ChangeName(change));
        if (r < 0) {
            warn(std::string("cannot send Changed: ") + std::strerror(-r));
        }
    }
}

// ---- Reads, for everyone ----

int Service::GetLog(sd_bus_message* m, void* data, sd_bus_error* error) {
    auto* self = static_cast<Service*>(data);
    return self->answer(error, [&] {
        if (!self->read_) {
            LogRead read;
            read.sessions = self->log_.sessions();
            // Every boot's logins in one pass over the log, so a reader needs no call per boot.
            read.logins = store::ReadStoredLogins(self->registry_, read.sessions);
            self->read_ = std::move(read);
        }
        const std::vector<store::StoredSession>& sessions = self->read_->sessions;
        const std::map<int, std::vector<store::BootLogin>>& logins = self->read_->logins;
        sd_bus_message* raw = nullptr;
        int r = sd_bus_message_new_method_return(m, &raw);
        if (r < 0) {
            return r;
        }
        const MessagePtr reply(raw);
        r = sd_bus_message_open_container(raw, 'a', "(iddbsa{sv})");
        for (const store::StoredSession& session : sessions) {
            if (r < 0) {
                break;
            }
            r = sd_bus_message_open_container(raw, 'r', "iddbsa{sv}");
            if (r >= 0) {
                r = sd_bus_message_append(raw, "iddbs", session.slot, session.entry.Login,
                                          session.entry.Logout, session.entry.Crash ? 1 : 0,
                                          session.entry.UserName.c_str());
            }
            if (r >= 0) {
                r = sd_bus_message_open_container(raw, 'a', "{sv}");
            }
            if (r >= 0 && !session.bootId.empty()) {
                r = sd_bus_message_append(raw, "{sv}", "BootId", "s", session.bootId.c_str());
            }
            if (r >= 0 && session.utc.login) {
                r = sd_bus_message_append(
                    raw, "{sv}", "LoginUtc", "x",
                    static_cast<std::int64_t>(*session.utc.login * 1'000'000));
            }
            if (r >= 0 && session.utc.logout) {
                r = sd_bus_message_append(
                    raw, "{sv}", "EndUtc", "x",
                    static_cast<std::int64_t>(*session.utc.logout * 1'000'000));
            }
            const auto slotLogins = logins.find(session.slot);
            if (r >= 0 && slotLogins != logins.end() && !slotLogins->second.empty()) {
                r = sd_bus_message_open_container(raw, 'e', "sv");
                if (r >= 0) {
                    r = sd_bus_message_append(raw, "s", "Logins");
                }
                if (r >= 0) {
                    r = sd_bus_message_open_container(raw, 'v', "a(susxxsss)");
                }
                if (r >= 0) {
                    r = AppendLogins(raw, slotLogins->second);
                }
                if (r >= 0) {
                    r = sd_bus_message_close_container(raw); // the variant
                }
                if (r >= 0) {
                    r = sd_bus_message_close_container(raw); // the entry
                }
            }
            if (r >= 0) {
                r = sd_bus_message_close_container(raw);
            }
            if (r >= 0) {
                r = sd_bus_message_close_container(raw);
            }
        }
        if (r >= 0) {
            r = sd_bus_message_close_container(raw);
        }
        return r < 0 ? r : sd_bus_send(nullptr, raw, nullptr);
    });
}

int Service::GetSettings(sd_bus_message* m, void* data, sd_bus_error* error) {
    auto* self = static_cast<Service*>(data);
    return self->answer(error, [&] {
        const MachineSettings settings = self->log_.settings();
        return sd_bus_reply_method_return(m, "a{sv}", 2, "MaxLogSize", "q", settings.MaxLogSize,
                                          "SafeMode", "b", settings.SafeMode ? 1 : 0);
    });
}

int Service::GetCurrentSession(sd_bus_message* m, void* data, sd_bus_error* error) {
    auto* self = static_cast<Service*>(data);
    return self->answer(error, [&] {
        const RunningBoot boot = self->log_.running();
        return sd_bus_reply_method_return(m, "isdxs", boot.slot, boot.bootId.c_str(), boot.login,
                                          boot.loginUs, boot.user.c_str());
    });
}

int Service::GetLogins(sd_bus_message* m, void* data, sd_bus_error* error) {
    auto* self = static_cast<Service*>(data);
    const char* text = nullptr;
    int r = sd_bus_message_read(m, "s", &text);
    if (r < 0) {
        return r;
    }
    const std::optional<std::string> bootId = BootIdArgument(Text(text));
    if (!bootId) {
        return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS,
                                 "'%s' is no boot id (32 hex digits, dashes allowed, or \"\" for "
                                 "the running boot)",
                                 text);
    }
    return self->answer(error, [&] {
        const std::vector<Login> logins = self->log_.logins(*bootId);
        sd_bus_message* raw = nullptr;
        int status = sd_bus_message_new_method_return(m, &raw);
        if (status < 0) {
            return status;
        }
        const MessagePtr reply(raw);
        status = AppendLogins(raw, logins);
        return status < 0 ? status : sd_bus_send(nullptr, raw, nullptr);
    });
}

// ---- Changes, under polkit ----

int Service::ClearLog(sd_bus_message* m, void* data, sd_bus_error*) {
    return static_cast<Service*>(data)->askPolkit(m, Guarded::ClearLog, {});
}

int Service::ImportHistory(sd_bus_message* m, void* data, sd_bus_error*) {
    return static_cast<Service*>(data)->askPolkit(m, Guarded::ImportHistory, {});
}

int Service::SetSettings(sd_bus_message* m, void* data, sd_bus_error* error) {
    auto* self = static_cast<Service*>(data);
    std::vector<SettingArgument> arguments;
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        if (arguments.size() == MaxSettingArguments) {
            return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS,
                                     "too many settings in one call (at most %zu)",
                                     MaxSettingArguments);
        }
        SettingArgument argument;
        const char* key = nullptr;
        const char* contents = nullptr;
        if ((r = sd_bus_message_read(m, "s", &key)) < 0 ||
            (r = sd_bus_message_peek_type(m, nullptr, &contents)) < 0 ||
            (r = sd_bus_message_enter_container(m, 'v', contents)) < 0) {
            break;
        }
        argument.key = Text(key);
        argument.signature = Text(contents);
        if (argument.signature == "q") {
            std::uint16_t number = 0;
            r = sd_bus_message_read(m, "q", &number);
            argument.number = number;
        } else if (argument.signature == "b") {
            int flag = 0;
            r = sd_bus_message_read(m, "b", &flag);
            argument.flag = flag != 0;
        } else {
            r = SkipRest(m);
        }
        if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0 ||
            (r = sd_bus_message_exit_container(m)) < 0) {
            break;
        }
        arguments.push_back(std::move(argument));
    }
    if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) {
        return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "cannot read the settings: %s",
                                 std::strerror(-r));
    }
    return self->answer(error, [&] {
        // Checked before polkit is asked: a call that could never be done asks nobody.
        const SettingsRequest request = ApplySettingArguments(self->log_.settings(), arguments);
        if (!request.error.empty()) {
            throw InvalidRequest(request.error);
        }
        return self->askPolkit(m, Guarded::SetSettings, std::move(arguments));
    });
}

int Service::askPolkit(sd_bus_message* call, Guarded what, std::vector<SettingArgument> settings) {
    auto change = std::make_unique<PendingChange>();
    change->service = this;
    change->what = what;
    change->settings = std::move(settings);
    change->call.reset(sd_bus_message_ref(call));

    const bool interactive = sd_bus_message_get_allow_interactive_authorization(call) > 0;
    const char* sender = sd_bus_message_get_sender(call);
    sd_bus_message* raw = nullptr;
    int r = sd_bus_message_new_method_call(bus_, &raw, PolkitService, PolkitPath, PolkitInterface,
                                           "CheckAuthorization");
    const MessagePtr question(raw);
    if (r >= 0) {
        r = sd_bus_message_append(question.get(), "(sa{sv})sa{ss}us", "system-bus-name", 1, "name",
                                  "s", sender != nullptr ? sender : "", PolkitAction(what), 0,
                                  PolkitFlags(interactive), "");
    }
    sd_bus_slot* slot = nullptr;
    if (r >= 0) {
        r = sd_bus_call_async(bus_, &slot, question.get(), onPolkitReply, change.get(),
                              PolkitTimeoutUs(interactive));
    }
    if (r < 0) {
        return sd_bus_reply_method_errorf(call, NotAuthorizedError,
                                          "polkit could not be asked about %s: %s",
                                          PolkitAction(what), std::strerror(-r));
    }
    change->polkit.reset(slot);
    pending_.push_back(std::move(change));
    return 1;
}

int Service::onPolkitReply(sd_bus_message* reply, void* data, sd_bus_error*) {
    auto* change = static_cast<PendingChange*>(data);
    Service* self = change->service;
    PolkitReply answer;
    if (sd_bus_message_is_method_error(reply, nullptr) > 0) {
        const sd_bus_error* failure = sd_bus_message_get_error(reply);
        answer.callFailed = true;
        answer.errorName = failure != nullptr ? Text(failure->name) : "";
        answer.errorMessage = failure != nullptr ? Text(failure->message) : "";
    } else {
        int authorized = 0;
        int challenge = 0;
        int r = sd_bus_message_enter_container(reply, 'r', "bba{ss}");
        if (r >= 0) {
            r = sd_bus_message_read(reply, "bb", &authorized, &challenge);
        }
        if (r < 0) {
            answer.callFailed = true;
            answer.errorMessage = std::string("unreadable answer: ") + std::strerror(-r);
        }
        answer.isAuthorized = authorized != 0;
        answer.isChallenge = challenge != 0;
    }
    const PolkitDecision decision = DecidePolkit(answer, change->what);
    if (decision.allowed) {
        // Done only for a caller still there to hear it: one that went away while polkit
        // thought changes nothing. The bus answers at once; the change waits for it.
        sd_bus_slot* slot = nullptr;
        const char* sender = sd_bus_message_get_sender(change->call.get());
        if (sd_bus_call_method_async(self->bus_, &slot, "org.freedesktop.DBus",
                                     "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "GetNameOwner", onCallerThere, change, "s",
                                     sender != nullptr ? sender : "") >= 0) {
            change->polkit.reset(slot); // this callback's slot: sd-bus holds it until return
            return 0;
        }
        sd_bus_reply_method_errorf(change->call.get(), FailedError,
                                   "the caller cannot be checked; nothing changed");
    } else {
        // A caller gone meanwhile cannot be answered; that is all.
        sd_bus_reply_method_errorf(change->call.get(), NotAuthorizedError, "%s",
                                   decision.reason.c_str());
    }
    // The slot is this callback's own: sd-bus keeps it alive until the callback returns.
    self->pending_.remove_if([&](const auto& one) { return one.get() == change; });
    return 0;
}

int Service::onCallerThere(sd_bus_message* reply, void* data, sd_bus_error*) {
    auto* change = static_cast<PendingChange*>(data);
    Service* self = change->service;
    if (sd_bus_message_is_method_error(reply, nullptr) <= 0) {
        self->carryOut(*change);
    }
    self->pending_.remove_if([&](const auto& one) { return one.get() == change; });
    return 0;
}

void Service::carryOut(PendingChange& change) {
    sd_bus_message* call = change.call.get();
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int r = answer(&error, [&] {
        switch (change.what) {
        case Guarded::ClearLog: {
            const std::vector<Change> changes = log_.clear();
            const int sent = sd_bus_reply_method_return(call, "");
            emit(changes);
            return sent;
        }
        case Guarded::SetSettings: {
            // Taken against the settings as they are now: another change may have come first.
            const SettingsRequest request = ApplySettingArguments(log_.settings(), change.settings);
            if (!request.error.empty()) {
                throw InvalidRequest(request.error);
            }
            const std::vector<Change> changes = log_.setSettings(request.settings);
            const int sent = sd_bus_reply_method_return(call, "");
            emit(changes);
            return sent;
        }
        case Guarded::ImportHistory: {
            read_.reset();
            const std::size_t added = log_.importHistory();
            for (const std::string& note : log_.takeNotes()) {
                warn(note);
            }
            const int sent =
                sd_bus_reply_method_return(call, "u", static_cast<std::uint32_t>(added));
            if (added > 0) {
                emit({Change::Import});
            }
            return sent;
        }
        }
        return 0;
    });
    if (r < 0 && sd_bus_error_is_set(&error)) {
        sd_bus_reply_method_error(call, &error);
    }
    sd_bus_error_free(&error);
}

// ---- logind ----

bool Service::watchLogind() {
    auto match = [&](const char* member, sd_bus_message_handler_t handler) {
        sd_bus_slot* slot = nullptr;
        const int r = sd_bus_match_signal(bus_, &slot, LogindService, LogindPath, LogindManager,
                                          member, handler, this);
        if (r >= 0) {
            slots_.emplace_back(slot);
        }
        return r >= 0;
    };
    if (!match("SessionNew", onSessionNew) || !match("SessionRemoved", onSessionRemoved) ||
        !match("PrepareForShutdown", onPrepareForShutdown)) {
        return false;
    }
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_match(bus_, &slot,
                         "type='signal',sender='org.freedesktop.login1',"
                         "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
                         "path_namespace='/org/freedesktop/login1/session',"
                         "arg0='org.freedesktop.login1.Session'",
                         onSessionProperties, this) < 0) {
        return false;
    }
    slots_.emplace_back(slot);
    // Sessions opened before the service started (a restart within the boot).
    slot = nullptr;
    if (sd_bus_call_method_async(bus_, &slot, LogindService, LogindPath, LogindManager,
                                 "ListSessions", onSessionList, this, "") >= 0) {
        listing_.reset(slot);
    }
    inhibit();
    return true;
}

int Service::onSessionList(sd_bus_message* reply, void* data, sd_bus_error*) {
    auto* self = static_cast<Service*>(data);
    if (sd_bus_message_is_method_error(reply, nullptr) > 0) {
        const sd_bus_error* failure = sd_bus_message_get_error(reply);
        self->warn("logind's sessions cannot be listed (" +
                   Text(failure != nullptr ? failure->message : nullptr) +
                   "); no logins are recorded until logind announces new ones");
        self->listing_.reset(); // sd-bus holds the slot until this callback returns
        return 0;
    }
    int r = sd_bus_message_enter_container(reply, 'a', "(susso)");
    int reads = 0;
    while (r >= 0) {
        const char* id = nullptr;
        const char* path = nullptr;
        std::uint32_t uid = 0;
        const char* user = nullptr;
        const char* seat = nullptr;
        r = sd_bus_message_read(reply, "(susso)", &id, &uid, &user, &seat, &path);
        if (r <= 0) {
            break;
        }
        reads += self->readSession(Text(id), Text(path), true) ? 1 : 0;
    }
    // Once every listed session is read, the log learns which logins logind holds now: those
    // it holds open that ended while the service was not running end then.
    self->listedReads_ = reads + 1;
    self->listedRead();
    self->listing_.reset();
    return 0;
}

bool Service::readSession(const std::string& id, const std::string& path, bool listed) {
    if (id.empty() || sessions_.count(id) > 0) {
        return false;
    }
    WatchedSession& session = sessions_[id];
    session.path = path;
    session.listed = listed;
    auto read = std::make_unique<SessionRead>(SessionRead{this, id});
    sd_bus_slot* slot = nullptr;
    if (sd_bus_call_method_async(bus_, &slot, LogindService, path.c_str(), PropertiesInterface,
                                 "GetAll", onSessionRead, read.get(), "s", LogindSession) < 0) {
        sessions_.erase(id);
        return false;
    }
    // The read's data goes with its slot, whether the answer came or the slot was dropped.
    sd_bus_slot_set_destroy_callback(slot,
                                     [](void* data) { delete static_cast<SessionRead*>(data); });
    read.release();
    session.reading.reset(slot);
    return true;
}

// logind announces no change of a session's State, so a session that goes "closing" (its
// person logged out while processes of theirs linger) is found by reading the state of every
// open login with each minute's stamp; its end comes at once when logind removes it.
void Service::checkClosing() {
    for (auto& [id, session] : sessions_) {
        if (session.state != WatchedSession::State::Open || session.checking) {
            continue;
        }
        auto read = std::make_unique<SessionRead>(SessionRead{this, id});
        sd_bus_slot* slot = nullptr;
        if (sd_bus_call_method_async(bus_, &slot, LogindService, session.path.c_str(),
                                     PropertiesInterface, "Get", onSessionState, read.get(), "ss",
                                     LogindSession, "State") < 0) {
            continue;
        }
        sd_bus_slot_set_destroy_callback(
            slot, [](void* data) { delete static_cast<SessionRead*>(data); });
        read.release();
        session.checking.reset(slot);
    }
}

int Service::onSessionState(sd_bus_message* reply, void* data, sd_bus_error*) {
    const auto* read = static_cast<SessionRead*>(data);
    Service* self = read->service;
    const std::string id = read->id;
    const auto found = self->sessions_.find(id);
    if (found == self->sessions_.end()) {
        return 0;
    }
    // sd-bus holds the slot until this callback returns; then the read's data goes with it.
    found->second.checking.reset();
    const char* state = nullptr;
    if (sd_bus_message_is_method_error(reply, nullptr) <= 0 &&
        sd_bus_message_read(reply, "v", "s", &state) >= 0 && IsClosingState(Text(state))) {
        self->endLogin(id);
    }
    return 0; // a session gone meanwhile: its removal ends the login
}

void Service::listedRead() {
    if (listedReads_ == 0 || --listedReads_ > 0) {
        return;
    }
    std::vector<Login> open;
    for (const auto& [id, session] : sessions_) {
        if (session.state == WatchedSession::State::Open) {
            open.push_back(session.login);
        }
    }
    try {
        emit(log_.loginsNow(open));
    } catch (const std::exception& failure) {
        warn(std::string("the logins open now cannot be recorded: ") + failure.what());
    }
}

int Service::onSessionRead(sd_bus_message* reply, void* data, sd_bus_error*) {
    const auto* read = static_cast<SessionRead*>(data);
    Service* self = read->service;
    const std::string id = read->id;
    const auto found = self->sessions_.find(id);
    if (found == self->sessions_.end()) {
        return 0;
    }
    // sd-bus holds the slot until this callback returns; then the read's data goes with it.
    found->second.reading.reset();
    const bool listed = found->second.listed;
    if (sd_bus_message_is_method_error(reply, nullptr) > 0) {
        self->sessions_.erase(found); // gone already
    } else {
        self->sessionProperties(id, reply);
    }
    if (listed) {
        self->listedRead();
    }
    return 0;
}

void Service::sessionProperties(const std::string& id, sd_bus_message* m) {
    Login login;
    login.sessionId = id;
    std::string sessionClass;
    std::string state;
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(m, "s", &key)) < 0) {
            break;
        }
        const std::string name = Text(key);
        const char* text = nullptr;
        if (name == "Class" || name == "Name" || name == "TTY" || name == "RemoteHost" ||
            name == "State") {
            r = sd_bus_message_read(m, "v", "s", &text);
            std::string& into = name == "Class"        ? sessionClass
                                : name == "Name"       ? login.user
                                : name == "TTY"        ? login.tty
                                : name == "RemoteHost" ? login.remoteHost
                                                       : state;
            if (r >= 0) {
                into = Text(text);
            }
        } else if (name == "User") {
            const char* path = nullptr;
            r = sd_bus_message_read(m, "v", "(uo)", &login.uid, &path);
        } else if (name == "Seat") {
            const char* path = nullptr;
            r = sd_bus_message_read(m, "v", "(so)", &text, &path);
            if (r >= 0) {
                login.seat = Text(text);
            }
        } else if (name == "Timestamp") {
            std::uint64_t us = 0;
            r = sd_bus_message_read(m, "v", "t", &us);
            login.fromUs = static_cast<std::int64_t>(us);
        } else {
            r = sd_bus_message_skip(m, "v");
        }
        if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) {
            break;
        }
    }
    WatchedSession& session = sessions_[id];
    if (r < 0) {
        warn("logind's session " + id + " cannot be read: " + std::strerror(-r));
        session.state = WatchedSession::State::Ignored;
        return;
    }
    if (!IsLoginSession(sessionClass, login.user) || IsClosingState(state)) {
        session.state = WatchedSession::State::Ignored;
        return;
    }
    if (login.fromUs == 0) {
        login.fromUs = NowUs();
    }
    session.state = WatchedSession::State::Open;
    session.login = login;
    if (session.listed) {
        return; // recorded with the others once all are read
    }
    try {
        emit(log_.loginStarted(login));
    } catch (const std::exception& failure) {
        warn("the login of " + login.user + " (session " + id +
             ") cannot be recorded: " + failure.what());
    }
}

void Service::endLogin(const std::string& id) {
    const auto found = sessions_.find(id);
    if (found == sessions_.end()) {
        return;
    }
    const bool open = found->second.state == WatchedSession::State::Open;
    found->second.state = WatchedSession::State::Ignored;
    found->second.reading.reset();
    if (!open) {
        return;
    }
    try {
        emit(log_.loginEnded(id, NowUs()));
    } catch (const std::exception& failure) {
        warn("the end of session " + id + " cannot be recorded: " + failure.what());
    }
}

int Service::onSessionNew(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* self = static_cast<Service*>(data);
    const char* id = nullptr;
    const char* path = nullptr;
    if (sd_bus_message_read(m, "so", &id, &path) >= 0) {
        self->readSession(Text(id), Text(path), false);
    }
    return 0;
}

int Service::onSessionRemoved(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* self = static_cast<Service*>(data);
    const char* id = nullptr;
    const char* path = nullptr;
    if (sd_bus_message_read(m, "so", &id, &path) >= 0) {
        const auto found = self->sessions_.find(Text(id));
        const bool listedUnread = found != self->sessions_.end() && found->second.listed &&
                                  found->second.state == WatchedSession::State::Reading;
        self->endLogin(Text(id));
        self->sessions_.erase(Text(id));
        if (listedUnread) {
            self->listedRead();
        }
    }
    return 0;
}

int Service::onSessionProperties(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* self = static_cast<Service*>(data);
    const std::string path = Text(sd_bus_message_get_path(m));
    const auto found = std::find_if(self->sessions_.begin(), self->sessions_.end(),
                                    [&](const auto& one) { return one.second.path == path; });
    if (found == self->sessions_.end() || found->second.state != WatchedSession::State::Open) {
        return 0;
    }
    const std::string id = found->first;
    const char* interface = nullptr;
    int r = sd_bus_message_read(m, "s", &interface);
    if (r >= 0) {
        r = sd_bus_message_enter_container(m, 'a', "{sv}");
    }
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        const char* contents = nullptr;
        if ((r = sd_bus_message_read(m, "s", &key)) < 0 ||
            (r = sd_bus_message_peek_type(m, nullptr, &contents)) < 0) {
            break;
        }
        if (Text(key) == "State" && Text(contents) == "s") {
            const char* state = nullptr;
            r = sd_bus_message_read(m, "v", "s", &state);
            if (r >= 0 && IsClosingState(Text(state))) {
                self->endLogin(id);
                return 0;
            }
        } else {
            r = sd_bus_message_skip(m, "v");
        }
        if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) {
            break;
        }
    }
    return 0;
}

int Service::onPrepareForShutdown(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* self = static_cast<Service*>(data);
    int starting = 0;
    if (sd_bus_message_read(m, "b", &starting) < 0) {
        return 0;
    }
    try {
        if (starting) {
            self->emit(self->log_.recordEnd(EndCause::ShutdownComing));
        } else {
            self->emit(self->log_.shutdownCancelled());
        }
    } catch (const std::exception& failure) {
        self->warn(std::string(starting ? "the shutdown's end" : "the cancelled shutdown") +
                   " cannot be recorded: " + failure.what());
    }
    if (starting) {
        sd_bus_flush(self->bus_);
        self->releaseInhibitor();
    } else {
        self->inhibit();
    }
    return 0;
}

void Service::inhibit() {
    if (inhibitor_ >= 0 || inhibiting_) {
        return;
    }
    sd_bus_slot* slot = nullptr;
    if (sd_bus_call_method_async(bus_, &slot, LogindService, LogindPath, LogindManager, "Inhibit",
                                 onInhibitor, this, "ssss", "shutdown", "Horavex",
                                 "Recording the end of the boot", "delay") >= 0) {
        inhibiting_.reset(slot);
    }
}

int Service::onInhibitor(sd_bus_message* reply, void* data, sd_bus_error*) {
    auto* self = static_cast<Service*>(data);
    self->inhibiting_.reset(); // sd-bus holds the slot until this callback returns
    int fd = -1;
    if (sd_bus_message_is_method_error(reply, nullptr) > 0) {
        const sd_bus_error* failure = sd_bus_message_get_error(reply);
        if (failure == nullptr || !sd_bus_error_has_name(failure, SD_BUS_ERROR_SERVICE_UNKNOWN)) {
            self->warn("logind refused the shutdown delay: " +
                       Text(failure != nullptr ? failure->message : nullptr));
        }
    } else if (sd_bus_message_read(reply, "h", &fd) >= 0 && fd >= 0) {
        // The reply's own copy goes with it.
        self->inhibitor_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    }
    return 0;
}

void Service::releaseInhibitor() {
    if (inhibitor_ >= 0) {
        ::close(inhibitor_);
        inhibitor_ = -1;
    }
}

// ---- Timers and signals ----

int Service::onStamp(sd_event_source* source, std::uint64_t, void* data) {
    auto* self = static_cast<Service*>(data);
    self->read_.reset();
    try {
        self->log_.stamp();
    } catch (const std::exception& failure) {
        self->warn(std::string("the stamp cannot be written: ") + failure.what());
    }
    self->checkClosing();
    sd_event_source_set_time_relative(source, self->log_.msUntilNextStamp() * 1000);
    sd_event_source_set_enabled(source, SD_EVENT_ONESHOT);
    return 0;
}

int Service::onClock(sd_event_source*, int, std::uint32_t, void* data) {
    auto* self = static_cast<Service*>(data);
    try {
        if (self->clock_->take()) {
            self->emit(self->log_.clockChanged());
        }
    } catch (const std::exception& failure) {
        self->warn(std::string("the clock's change cannot be followed: ") + failure.what());
    }
    return 0;
}

int Service::onEndSignal(sd_event_source*, int, std::uint32_t, void* data) {
    auto* self = static_cast<Service*>(data);
    if (self->signals_->take() != platform::EndRequest::None) {
        self->stop();
    }
    return 0;
}

void Service::stop() {
    if (stopped_) {
        return;
    }
    stopped_ = true;
    int code = 0;
    try {
        emit(log_.recordEnd(EndCause::Stop));
    } catch (const std::exception& failure) {
        warn(std::string("the end cannot be recorded: ") + failure.what());
        code = 1;
    }
    sd_bus_release_name(bus_, BusName);
    sd_event_exit(event_, code);
}

const sd_bus_vtable Vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD_WITH_NAMES("GetLog", "", , "a(iddbsa{sv})", SD_BUS_PARAM(sessions),
                             Service::GetLog, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("GetSettings", "", , "a{sv}", SD_BUS_PARAM(settings),
                             Service::GetSettings, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("GetCurrentSession", "", , "isdxs",
                             SD_BUS_PARAM(slot) SD_BUS_PARAM(boot_id) SD_BUS_PARAM(login)
                                 SD_BUS_PARAM(login_utc) SD_BUS_PARAM(user),
                             Service::GetCurrentSession, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("GetLogins", "s", SD_BUS_PARAM(boot_id), "a(susxxsss)",
                             SD_BUS_PARAM(logins), Service::GetLogins, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ClearLog", "", "", Service::ClearLog, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("SetSettings", "a{sv}", SD_BUS_PARAM(settings), "", ,
                             Service::SetSettings, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_NAMES("ImportHistory", "", , "u", SD_BUS_PARAM(added),
                             Service::ImportHistory, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL_WITH_NAMES("Changed", "s", SD_BUS_PARAM(what), 0),
    SD_BUS_VTABLE_END,
};

int Service::run() {
    int r = sd_event_default(&event_);
    if (r < 0) {
        warn(std::string("cannot make the event loop: ") + std::strerror(-r));
        return 1;
    }
    try {
        signals_ = std::make_unique<platform::EndSignals>();
        clock_ = std::make_unique<platform::ClockChangeWatch>();
    } catch (const std::exception& failure) {
        warn(failure.what());
        return 1;
    }
    if ((r = sd_bus_open_system(&bus_)) < 0) {
        warn(std::string("cannot connect to the system bus: ") + std::strerror(-r));
        return 1;
    }
    // The service lives on the bus: without it, there is nothing to serve (systemd restarts it).
    sd_bus_set_exit_on_disconnect(bus_, 1);
    if ((r = sd_bus_attach_event(bus_, event_, SD_EVENT_PRIORITY_NORMAL)) < 0 ||
        (r = sd_event_add_io(event_, nullptr, signals_->fd(), EPOLLIN, onEndSignal, this)) < 0 ||
        (r = sd_event_add_io(event_, nullptr, clock_->fd(), EPOLLIN, onClock, this)) < 0) {
        warn(std::string("cannot set up the event loop: ") + std::strerror(-r));
        return 1;
    }

    try {
        emit(log_.start());
        for (const std::string& note : log_.takeNotes()) {
            warn(note);
        }
    } catch (const std::exception& failure) {
        warn(std::string("cannot record the boot: ") + failure.what());
        return 1;
    }
    sd_event_source* stamp = nullptr;
    if ((r = sd_event_add_time_relative(event_, &stamp, CLOCK_BOOTTIME,
                                        log_.msUntilNextStamp() * 1000, StampAccuracyUs, onStamp,
                                        this)) < 0) {
        warn(std::string("cannot set the stamp's timer: ") + std::strerror(-r));
        return 1;
    }
    sd_event_source_set_floating(stamp, 1);
    sd_event_source_unref(stamp);

    sd_bus_slot* object = nullptr;
    if ((r = sd_bus_add_object_vtable(bus_, &object, ObjectPath, Interface, Vtable, this)) < 0) {
        warn(std::string("cannot serve ") + ObjectPath + ": " + std::strerror(-r));
        return 1;
    }
    slots_.emplace_back(object);
    if (!watchLogind()) {
        warn("cannot follow logind's sessions; no logins are recorded");
    }
    if ((r = sd_bus_request_name(bus_, BusName, 0)) < 0) {
        warn(std::string("cannot take the bus name ") + BusName + ": " + std::strerror(-r) +
             (r == -EEXIST ? " (another horavexd runs)" : ""));
        return 1;
    }
    r = sd_event_loop(event_);
    if (r < 0) {
        warn(std::string("the event loop failed: ") + std::strerror(-r));
        return 1;
    }
    if (r != 0 && !stopped_) {
        warn("the system bus went away");
    }
    return r;
}

} // namespace

int RunDaemon(MachineLog& log, const platform::Registry& registry, std::ostream& err) {
    Service service(log, registry, err);
    return service.run();
}

} // namespace horavex::service
