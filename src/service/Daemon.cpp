/*
 * Serves the log's bus object from an sd-event loop. run creates the loop, the end-signal and
 * clock watches and the system-bus connection, records the boot, arms the stamp timer, registers
 * the object, starts following logind and takes the bus name last, then loops. The method handlers
 * do their work inside answer. GetLog keeps the sessions and logins it reads in read_; emit and
 * onStamp clear that cache, so the next read rebuilds it. stop records the end once, releases the
 * name and ends the loop. The destructor fails the callers still waiting for polkit, then frees
 * the sources, the bus and the loop.
 */
#include "DaemonService.h"

namespace horavex::service::bus {

// Pending calls are answered before the bus is flushed and closed below, so their error replies
// still go out. Each one's polkit request is dropped before it is answered.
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
    // sd_bus_flush_close_unref writes out the queued replies before it closes the connection.
    if (bus_ != nullptr) {
        sd_bus_flush_close_unref(bus_);
    }
    if (event_ != nullptr) {
        sd_event_unref(event_);
    }
}

void Service::emit(const std::vector<Change>& changes) {
    // Every change of the log passes here, so clearing the cached read makes the next GetLog see
    // the change.
    read_.reset(); // every write of the log goes through here
    std::vector<Change> sent;
    // Repeated changes are skipped and first-seen order is kept: Session, End, Session sends
    // "session" and then "end".
    for (Change change : changes) {
        if (std::find(sent.begin(), sent.end(), change) != sent.end()) {
            continue;
        }
        sent.push_back(change);
        const int r =
            sd_bus_emit_signal(bus_, ObjectPath, Interface, "Changed", "s", ChangeName(change));
        // A failed signal is only reported; the remaining changes are still sent.
        if (r < 0) {
            warn(std::string("cannot send Changed: ") + std::strerror(-r));
        }
    }
}

// ---- Reads, for everyone ----

int Service::GetLog(sd_bus_message* m, void* data, sd_bus_error* error) {
    auto* self = static_cast<Service*>(data);
    return self->answer(error, [&] {
        // The log and logins are read on the first call after a change; later calls reuse the
        // cached read.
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
        // Each step runs only while r is non-negative. The first failure skips everything after
        // it, and answer receives that error.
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
                // The instant in seconds is scaled to microseconds for the "x" value: 1.5 s
                // becomes 1500000.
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
            // The Logins entry appears only for a slot that has at least one login.
            if (r >= 0 && slotLogins != logins.end() && !slotLogins->second.empty()) {
                // This dictionary entry is built by hand: the key, then a variant of type
                // a(susxxsss) that AppendLogins fills.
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
            // Closes the session's {sv} dictionary and then its struct.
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
        // MessagePtr releases the message when the lambda returns, whether or not it was sent.
        return r < 0 ? r : sd_bus_send(nullptr, raw, nullptr);
    });
}

int Service::GetSettings(sd_bus_message* m, void* data, sd_bus_error* error) {
    auto* self = static_cast<Service*>(data);
    return self->answer(error, [&] {
        const MachineSettings settings = self->log_.settings();
        // 2 is the number of dictionary entries that follow.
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
    // The argument is checked before answer runs, so a text that is no boot id gets InvalidArgs
    // and the log is not read.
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

// ---- Timers and signals ----

int Service::onStamp(sd_event_source* source, std::uint64_t, void* data) {
    auto* self = static_cast<Service*>(data);
    // A stamp writes the log, so the cached read is dropped. If the write fails, it is only
    // reported and the timer is still re-armed.
    self->read_.reset();
    try {
        self->log_.stamp();
    } catch (const std::exception& failure) {
        self->warn(std::string("the stamp cannot be written: ") + failure.what());
    }
    self->checkClosing();
    // Milliseconds are turned into microseconds; ONESHOT arms the source for one more expiry.
    sd_event_source_set_time_relative(source, self->log_.msUntilNextStamp() * 1000);
    sd_event_source_set_enabled(source, SD_EVENT_ONESHOT);
    return 0;
}

int Service::onClock(sd_event_source*, int, std::uint32_t, void* data) {
    auto* self = static_cast<Service*>(data);
    try {
        // The change signals are sent only when take reports that the clock changed.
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
    // Any end request other than None stops the service.
    if (self->signals_->take() != platform::EndRequest::None) {
        self->stop();
    }
    return 0;
}

void Service::stop() {
    // The guard makes a second call return at once, so the end is recorded only once.
    if (stopped_) {
        return;
    }
    stopped_ = true;
    int code = 0;
    try {
        // If the end cannot be recorded, the exit code becomes 1, but the name is still released
        // and the loop still exits.
        emit(log_.recordEnd(EndCause::Stop));
    } catch (const std::exception& failure) {
        warn(std::string("the end cannot be recorded: ") + failure.what());
        code = 1;
    }
    sd_bus_release_name(bus_, BusName);
    sd_event_exit(event_, code);
}

// All methods are marked unprivileged, so sd-bus lets any caller reach them.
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
    // Each setup step that fails is reported and makes run return 1 without entering the loop.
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
    // The first call that fails stops the chain, and its r is the error that is reported.
    if ((r = sd_bus_attach_event(bus_, event_, SD_EVENT_PRIORITY_NORMAL)) < 0 ||
        (r = sd_event_add_io(event_, nullptr, signals_->fd(), EPOLLIN, onEndSignal, this)) < 0 ||
        (r = sd_event_add_io(event_, nullptr, clock_->fd(), EPOLLIN, onClock, this)) < 0) {
        warn(std::string("cannot set up the event loop: ") + std::strerror(-r));
        return 1;
    }

    try {
        // The boot is recorded before the stamp timer is armed, so msUntilNextStamp is computed
        // from the started log. Notes from the start are passed on as warnings.
        emit(log_.start());
        for (const std::string& note : log_.takeNotes()) {
            warn(note);
        }
    } catch (const std::exception& failure) {
        warn(std::string("cannot record the boot: ") + failure.what());
        return 1;
    }
    sd_event_source* stamp = nullptr;
    // CLOCK_BOOTTIME keeps counting during suspend.
    if ((r = sd_event_add_time_relative(event_, &stamp, CLOCK_BOOTTIME,
                                        log_.msUntilNextStamp() * 1000, StampAccuracyUs, onStamp,
                                        this)) < 0) {
        warn(std::string("cannot set the stamp's timer: ") + std::strerror(-r));
        return 1;
    }
    // A floating source belongs to the loop, so the local reference can be dropped right away.
    sd_event_source_set_floating(stamp, 1);
    sd_event_source_unref(stamp);

    sd_bus_slot* object = nullptr;
    if ((r = sd_bus_add_object_vtable(bus_, &object, ObjectPath, Interface, Vtable, this)) < 0) {
        warn(std::string("cannot serve ") + ObjectPath + ": " + std::strerror(-r));
        return 1;
    }
    // Kept in slots_ so the object stays registered until the destructor clears it.
    slots_.emplace_back(object);
    // Failing to follow logind is not fatal; the service runs without recording logins.
    if (!watchLogind()) {
        warn("cannot follow logind's sessions; no logins are recorded");
    }
    // The name is taken last, so callers can reach the service only once everything above is in
    // place.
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
    // A nonzero code that stop did not set is taken as the bus going away.
    if (r != 0 && !stopped_) {
        warn("the system bus went away");
    }
    return r;
}

} // namespace horavex::service::bus

namespace horavex::service {

// Returns run's exit code; the service's destructor runs before the caller gets it.
int RunDaemon(MachineLog& log, const platform::Registry& registry, std::ostream& err) {
    bus::Service service(log, registry, err);
    return service.run();
}

} // namespace horavex::service
