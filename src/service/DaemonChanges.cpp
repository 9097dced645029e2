// The changes to the machine's log: asked of polkit first, done once it says yes.

#include "DaemonService.h"

namespace horavex::service::bus {

// ---- Changes, under polkit ----

int Service::ClearLog(sd_bus_message* m, void* data, sd_bus_error*) {
    // Passes no settings. askPolkit either replies with an error at once or keeps the call
    // referenced so a later callback can answer it.
    return static_cast<Service*>(data)->askPolkit(m, Guarded::ClearLog, {});
}

// Same path as ClearLog. The count of imported entries is sent only in carryOut, once polkit and
// the caller check both pass.
int Service::ImportHistory(sd_bus_message* m, void* data, sd_bus_error*) {
    return static_cast<Service*>(data)->askPolkit(m, Guarded::ImportHistory, {});
}

// Reads an a{sv} of settings into SettingArguments, checks them against the current settings, and
// only then asks polkit; unreadable input gets an InvalidArgs error without asking anyone.
int Service::SetSettings(sd_bus_message* m, void* data, sd_bus_error* error) {
    auto* self = static_cast<Service*>(data);
    std::vector<SettingArgument> arguments;
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        // Checked on entering each new entry, so a call with exactly MaxSettingArguments entries
        // passes and the next one fails.
        if (arguments.size() == MaxSettingArguments) {
            return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS,
                                     "too many settings in one call (at most %zu)",
                                     MaxSettingArguments);
        }
        SettingArgument argument;
        const char* key = nullptr;
        const char* contents = nullptr;
        // The key comes first, then the variant's inner signature is peeked so the right type can
        // be read after entering the variant.
        if ((r = sd_bus_message_read(m, "s", &key)) < 0 ||
            (r = sd_bus_message_peek_type(m, nullptr, &contents)) < 0 ||
            (r = sd_bus_message_enter_container(m, 'v', contents)) < 0) {
            break;
        }
        argument.key = Text(key);
        argument.signature = Text(contents);
        // Only "q" and "b" values are read. Any other type is skipped to the variant's end, and
        // its key and signature are still kept for ApplySettingArguments to judge.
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
        // Two exits are needed: the variant first, then the dict entry.
        if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0 ||
            (r = sd_bus_message_exit_container(m)) < 0) {
            break;
        }
        arguments.push_back(std::move(argument));
    }
    // After a clean loop, r is 0 from the final enter_container that found the array's end. Any
    // negative r from a read, skip or exit ends up here as one InvalidArgs error.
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
        // The parsed arguments move into the pending change, and carryOut applies them again once
        // polkit allows it.
        return self->askPolkit(m, Guarded::SetSettings, std::move(arguments));
    });
}

int Service::askPolkit(sd_bus_message* call, Guarded what, std::vector<SettingArgument> settings) {
    auto change = std::make_unique<PendingChange>();
    change->service = this;
    change->what = what;
    change->settings = std::move(settings);
    // The call is referenced so it outlives this handler and can still be replied to from
    // onPolkitReply or onCallerThere.
    change->call.reset(sd_bus_message_ref(call));

    // The caller's own flag on its message decides whether polkit may prompt; PolkitFlags and
    // PolkitTimeoutUs both follow it.
    const bool interactive = sd_bus_message_get_allow_interactive_authorization(call) > 0;
    const char* sender = sd_bus_message_get_sender(call);
    sd_bus_message* raw = nullptr;
    int r = sd_bus_message_new_method_call(bus_, &raw, PolkitService, PolkitPath, PolkitInterface,
                                           "CheckAuthorization");
    const MessagePtr question(raw);
    if (r >= 0) {
        // The subject is ("system-bus-name", {"name": sender}), the details dict is empty, and the
        // cancellation id is "".
        r = sd_bus_message_append(question.get(), "(sa{sv})sa{ss}us", "system-bus-name", 1, "name",
                                  "s", sender != nullptr ? sender : "", PolkitAction(what), 0,
                                  PolkitFlags(interactive), "");
    }
    sd_bus_slot* slot = nullptr;
    if (r >= 0) {
        // The change's raw pointer is the callback's data, while ownership stays with pending_
        // until a callback removes it.
        r = sd_bus_call_async(bus_, &slot, question.get(), onPolkitReply, change.get(),
                              PolkitTimeoutUs(interactive));
    }
    // If building or sending the question fails, the caller hears NotAuthorized at once, and the
    // unique_ptr frees the change on return.
    if (r < 0) {
        return sd_bus_reply_method_errorf(call, NotAuthorizedError,
                                          "polkit could not be asked about %s: %s",
                                          PolkitAction(what), std::strerror(-r));
    }
    // Keeping the slot in the change ties the pending polkit call to it, so dropping the change
    // drops the call with it.
    change->polkit.reset(slot);
    pending_.push_back(std::move(change));
    return 1;
}

int Service::onPolkitReply(sd_bus_message* reply, void* data, sd_bus_error*) {
    auto* change = static_cast<PendingChange*>(data);
    Service* self = change->service;
    PolkitReply answer;
    // An error reply and an unreadable reply both set callFailed, and DecidePolkit turns either
    // into a refusal reason.
    if (sd_bus_message_is_method_error(reply, nullptr) > 0) {
        const sd_bus_error* failure = sd_bus_message_get_error(reply);
        answer.callFailed = true;
        answer.errorName = failure != nullptr ? Text(failure->name) : "";
        answer.errorMessage = failure != nullptr ? Text(failure->message) : "";
    } else {
        int authorized = 0;
        int challenge = 0;
        // Only the two leading booleans of the (bba{ss}) result are read; the details dict is left
        // unread.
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
        // GetNameOwner fails when the sender's unique name no longer has an owner, and
        // onCallerThere then skips the change.
        if (sd_bus_call_method_async(self->bus_, &slot, "org.freedesktop.DBus",
                                     "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "GetNameOwner", onCallerThere, change, "s",
                                     sender != nullptr ? sender : "") >= 0) {
            change->polkit.reset(slot); // this callback's slot: sd-bus holds it until return
            return 0;
        }
        // If the check cannot be sent, the caller gets FailedError and the change is dropped
        // below.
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
    // Any non-error reply means the caller is still on the bus. On an error, nothing is done and
    // no reply is sent.
    if (sd_bus_message_is_method_error(reply, nullptr) <= 0) {
        self->carryOut(*change);
    }
    self->pending_.remove_if([&](const auto& one) { return one.get() == change; });
    return 0;
}

void Service::carryOut(PendingChange& change) {
    sd_bus_message* call = change.call.get();
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // Exceptions from the log become an sd_bus_error here rather than escaping the bus callback.
    const int r = answer(&error, [&] {
        switch (change.what) {
        case Guarded::ClearLog: {
            const std::vector<Change> changes = log_.clear();
            // The method reply is queued before the change signals are emitted.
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
            // The cached GetLog read is dropped before importing, so the next GetLog reads the
            // store again.
            read_.reset();
            const std::size_t added = log_.importHistory();
            // Notes the import left behind go to the error stream as warnings.
            for (const std::string& note : log_.takeNotes()) {
                warn(note);
            }
            const int sent =
                sd_bus_reply_method_return(call, "u", static_cast<std::uint32_t>(added));
            // Nothing is emitted when the import added no entries.
            if (added > 0) {
                emit({Change::Import});
            }
            return sent;
        }
        }
        return 0;
    });
    // An error reply is sent only when answer set the error from an exception. A negative result
    // from the reply call itself sends nothing further.
    if (r < 0 && sd_bus_error_is_set(&error)) {
        sd_bus_reply_method_error(call, &error);
    }
    sd_bus_error_free(&error);
}

} // namespace horavex::service::bus
