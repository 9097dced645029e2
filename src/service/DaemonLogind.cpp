// logind: the people's sessions as logins, and the shutdown with its delay inhibitor.

#include "DaemonService.h"

namespace horavex::service::bus {

// ---- logind ----

bool Service::watchLogind() {
    // Each successful match's slot is kept in slots_ for the service's lifetime, and the lambda
    // reports whether adding it succeeded.
    auto match = [&](const char* member, sd_bus_message_handler_t handler) {
        sd_bus_slot* slot = nullptr;
        const int r = sd_bus_match_signal(bus_, &slot, LogindService, LogindPath, LogindManager,
                                          member, handler, this);
        if (r >= 0) {
            slots_.emplace_back(slot);
        }
        return r >= 0;
    };
    // Short-circuits, so once one match fails no later match is added and watchLogind gives up.
    if (!match("SessionNew", onSessionNew) || !match("SessionRemoved", onSessionRemoved) ||
        !match("PrepareForShutdown", onPrepareForShutdown)) {
        return false;
    }
    sd_bus_slot* slot = nullptr;
    // Receives PropertiesChanged from every session object under /org/freedesktop/login1/session,
    // limited to the Session interface by arg0.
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
    // If ListSessions cannot be sent, there is no listing and listedReads_ stays 0, so loginsNow
    // is never called.
    if (sd_bus_call_method_async(bus_, &slot, LogindService, LogindPath, LogindManager,
                                 "ListSessions", onSessionList, this, "") >= 0) {
        listing_.reset(slot);
    }
    // The shutdown delay is asked for whether or not the listing could be sent.
    inhibit();
    return true;
}

int Service::onSessionList(sd_bus_message* reply, void* data, sd_bus_error*) {
    auto* self = static_cast<Service*>(data);
    // On error, listedReads_ stays 0, so listedRead never reports the logins open now.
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
        // The read returns 0 at the array's end, which ends the loop.
        r = sd_bus_message_read(reply, "(susso)", &id, &uid, &user, &seat, &path);
        if (r <= 0) {
            break;
        }
        // Only sessions whose property read was actually sent are counted; empty or already known
        // ids return false.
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
    // A second announcement of a known session starts no second read.
    if (id.empty() || sessions_.count(id) > 0) {
        return false;
    }
    // The entry starts in Reading state and is marked listed or not before its properties arrive.
    WatchedSession& session = sessions_[id];
    session.path = path;
    session.listed = listed;
    auto read = std::make_unique<SessionRead>(SessionRead{this, id});
    sd_bus_slot* slot = nullptr;
    if (sd_bus_call_method_async(bus_, &slot, LogindService, path.c_str(), PropertiesInterface,
                                 "GetAll", onSessionRead, read.get(), "s", LogindSession) < 0) {
        // The entry is removed again, and the unique_ptr frees the read's data because no slot
        // holds it.
        sessions_.erase(id);
        return false;
    }
    // The read's data goes with its slot, whether the answer came or the slot was dropped.
    sd_bus_slot_set_destroy_callback(slot,
                                     [](void* data) { delete static_cast<SessionRead*>(data); });
    // Ownership passes to the slot only after the destroy callback is set.
    read.release();
    session.reading.reset(slot);
    return true;
}

// logind announces no change of a session's State, so a session that goes "closing" (its
// person logged out while processes of theirs linger) is found by reading the state of every
// open login with each minute's stamp; its end comes at once when logind removes it.
void Service::checkClosing() {
    for (auto& [id, session] : sessions_) {
        // Only open logins are checked, and a session whose previous check is still in flight is
        // skipped.
        if (session.state != WatchedSession::State::Open || session.checking) {
            continue;
        }
        auto read = std::make_unique<SessionRead>(SessionRead{this, id});
        sd_bus_slot* slot = nullptr;
        if (sd_bus_call_method_async(bus_, &slot, LogindService, session.path.c_str(),
                                     PropertiesInterface, "Get", onSessionState, read.get(), "ss",
                                     LogindSession, "State") < 0) {
            // A failed send is simply tried again at the next stamp.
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
    // The reply is a variant holding the State string; an error reply or an unreadable value ends
    // nothing.
    if (sd_bus_message_is_method_error(reply, nullptr) <= 0 &&
        sd_bus_message_read(reply, "v", "s", &state) >= 0 && IsClosingState(Text(state))) {
        self->endLogin(id);
    }
    return 0; // a session gone meanwhile: its removal ends the login
}

void Service::listedRead() {
    // Returns when no listing is being counted (0), or when reads are still outstanding after the
    // decrement.
    if (listedReads_ == 0 || --listedReads_ > 0) {
        return;
    }
    std::vector<Login> open;
    // Only sessions read as real, not closing, logins are reported; Reading and Ignored ones are
    // left out.
    for (const auto& [id, session] : sessions_) {
        if (session.state == WatchedSession::State::Open) {
            open.push_back(session.login);
        }
    }
    try {
        // A failure to record is only warned about; the service keeps running.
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
    // Taken before a possible erase, because the count must still go down for a listed session
    // whose read failed.
    const bool listed = found->second.listed;
    if (sd_bus_message_is_method_error(reply, nullptr) > 0) {
        self->sessions_.erase(found); // gone already
    } else {
        self->sessionProperties(id, reply);
    }
    // Each listed session counts down exactly once here, whether its read succeeded or not.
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
        // These five are plain strings inside a variant. "State" falls to the last branch of the
        // choice below.
        if (name == "Class" || name == "Name" || name == "TTY" || name == "RemoteHost" ||
            name == "State") {
            r = sd_bus_message_read(m, "v", "s", &text);
            std::string& into = name == "Class"        ? sessionClass
                                : name == "Name"       ? login.user
                                : name == "TTY"        ? login.tty
                                : name == "RemoteHost" ? login.remoteHost
                                                       : state;
            // A failed read leaves the target empty, and r then ends the loop.
            if (r >= 0) {
                into = Text(text);
            }
        } else if (name == "User") {
            const char* path = nullptr;
            // User is (uo): only the uid is kept, and the object path is discarded.
            r = sd_bus_message_read(m, "v", "(uo)", &login.uid, &path);
        } else if (name == "Seat") {
            const char* path = nullptr;
            // Seat is (so): the seat's id is kept as login.seat.
            r = sd_bus_message_read(m, "v", "(so)", &text, &path);
            if (r >= 0) {
                login.seat = Text(text);
            }
        } else if (name == "Timestamp") {
            std::uint64_t us = 0;
            r = sd_bus_message_read(m, "v", "t", &us);
            // logind's Timestamp is in microseconds.
            login.fromUs = static_cast<std::int64_t>(us);
        } else {
            // Every other property is skipped whole so the dict entry can be exited.
            r = sd_bus_message_skip(m, "v");
        }
        if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) {
            break;
        }
    }
    WatchedSession& session = sessions_[id];
    if (r < 0) {
        warn("logind's session " + id + " cannot be read: " + std::strerror(-r));
        // A session that cannot be parsed is marked Ignored and is never recorded, ended or
        // checked.
        session.state = WatchedSession::State::Ignored;
        return;
    }
    // A session already closing when first read is a login all the same (a short one, read
    // after its person left); at a restart, one that is closing ended while the service was
    // away, and the logins open now tell it.
    const bool closing = IsClosingState(state);
    if (!IsLoginSession(sessionClass, login.user) || (closing && session.listed)) {
        session.state = WatchedSession::State::Ignored;
        return;
    }
    // A zero timestamp, including a missing Timestamp property, is taken as the moment it was
    // read.
    if (login.fromUs == 0) {
        login.fromUs = NowUs();
    }
    session.state = WatchedSession::State::Open;
    session.login = login;
    if (session.listed) {
        return; // recorded with the others once all are read
    }
    try {
        // A session announced by SessionNew is recorded as soon as its properties are read.
        emit(log_.loginStarted(login));
    } catch (const std::exception& failure) {
        warn("the login of " + login.user + " (session " + id +
             ") cannot be recorded: " + failure.what());
    }
    // A new session already closing is recorded as started and then ended at once.
    if (closing) {
        endLogin(id);
    }
}

void Service::endLogin(const std::string& id) {
    const auto found = sessions_.find(id);
    if (found == sessions_.end()) {
        return;
    }
    // The state is read before being set to Ignored, so a second call for the same id records no
    // second end.
    const bool open = found->second.state == WatchedSession::State::Open;
    found->second.state = WatchedSession::State::Ignored;
    // Cancels a property read still in flight. For a listed session, onSessionRemoved makes up for
    // the count-down that the cancelled read would have done.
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
        // A new session starts out unlisted, so it is recorded as soon as its properties arrive.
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
        // A listed session still being read will never reach onSessionRead once endLogin drops its
        // read, so its count-down is done here.
        const bool listedUnread = found != self->sessions_.end() && found->second.listed &&
                                  found->second.state == WatchedSession::State::Reading;
        self->endLogin(Text(id));
        // Erasing the entry also drops any state check still in flight.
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
    // Sessions are keyed by id, so the signal's object path is matched by a linear search.
    const auto found = std::find_if(self->sessions_.begin(), self->sessions_.end(),
                                    [&](const auto& one) { return one.second.path == path; });
    // Signals for unknown sessions, or ones not yet Open or already ended, are ignored.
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
        // State is read only when the variant really holds a string; anything else is skipped.
        if (Text(key) == "State" && Text(contents) == "s") {
            const char* state = nullptr;
            r = sd_bus_message_read(m, "v", "s", &state);
            if (r >= 0 && IsClosingState(Text(state))) {
                self->endLogin(id);
                // Once the login is ended, the rest of the signal is not read.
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
        // true means a shutdown is starting and the boot's end is written; false means an
        // announced shutdown was cancelled.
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
        // The flush writes queued messages, such as the emitted change signals, to the bus before
        // the delay lock is given up and the shutdown may go on.
        sd_bus_flush(self->bus_);
        self->releaseInhibitor();
    } else {
        // After a cancelled shutdown, a new delay lock is requested.
        self->inhibit();
    }
    return 0;
}

void Service::inhibit() {
    // At most one lock is held or being requested at a time.
    if (inhibitor_ >= 0 || inhibiting_) {
        return;
    }
    sd_bus_slot* slot = nullptr;
    // The arguments are what, who, why and mode, asking for a shutdown delay lock; the reply
    // carries the lock as a file descriptor.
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
        // If logind is not on the bus at all (ServiceUnknown), the missing lock is not warned
        // about.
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
    // Closing the descriptor gives the lock back to logind, and -1 lets inhibit request a new one.
    if (inhibitor_ >= 0) {
        ::close(inhibitor_);
        inhibitor_ = -1;
    }
}

} // namespace horavex::service::bus
