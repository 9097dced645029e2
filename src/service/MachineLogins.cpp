// The people's logins within the running boot.

#include "MachineLogState.h"

namespace horavex::service {

// Records one login in the running boot's slot, inside one registry transaction; when the boot has
// no user yet, the first login that names one also becomes the slot's user.
std::vector<Change> MachineLog::loginStarted(const Login& login) {
    State& s = *state_;
    s.requireStarted();
    if (login.sessionId.empty()) {
        throw InvalidRequest("a login needs its session id");
    }
    const MachineSettings settings = s.readSettings();
    Login fresh = login;
    // A fromUs of zero means the caller gave no start, so the login starts now on the boot's time
    // line, turned from milliseconds into microseconds.
    if (fresh.fromUs == 0) {
        fresh.fromUs = s.nowMs() * 1000;
    }
    std::vector<Change> changes;
    int slot = -1;
    std::string user = s.boot->user;
    s.registry.transaction([&] {
        // ownSlot may record the boot again in a new slot when the store lost it, which is why the
        // slot is only known inside the transaction.
        slot = s.ownSlot(*s.boot, settings.MaxLogSize);
        std::vector<store::SlotLogin> stored = store::ReadSlotLogins(s.registry, slot);
        if (s.upsertLogin(slot, stored, fresh)) {
            Add(changes, Change::Logins);
        }
        if (user.empty() && !fresh.user.empty()) {
            user = fresh.user;
            s.registry.writeValue(LogKey, store::UserValueName(slot), RegValue::String(user));
            Add(changes, Change::User);
        }
    });
    // Kept after the transaction, so the next findSlot checks this slot first and the in-memory
    // user matches what the slot holds.
    s.slot = slot;
    s.boot->user = user;
    return changes;
}

std::vector<Change> MachineLog::loginEnded(const std::string& sessionId, std::int64_t toUs) {
    State& s = *state_;
    s.requireStarted();
    const MachineSettings settings = s.readSettings();
    // A toUs of zero means the login ends now on the boot's time line.
    const std::int64_t endUs = toUs != 0 ? toUs : s.nowMs() * 1000;
    std::vector<Change> changes;
    s.registry.transaction([&] {
        const int slot = s.ownSlot(*s.boot, settings.MaxLogSize);
        for (const store::SlotLogin& one : store::ReadSlotLogins(s.registry, slot)) {
            // Only open logins with this session id are closed; one that already has an end keeps
            // it, and an unknown id writes nothing and returns no change.
            if (one.login.sessionId != sessionId || one.login.toUs != 0) {
                continue;
            }
            Login ended = one.login;
            // An end before the start is raised to the start: fromUs 5,000,000 with an end of
            // 4,000,000 gives toUs 5,000,000, so no login gets a negative duration.
            ended.toUs = std::max(endUs, ended.fromUs);
            s.writeLogin(slot, one.index, ended);
            Add(changes, Change::Logins);
        }
        s.slot = slot;
    });
    return changes;
}

// Brings the slot in line with the full set of logins open now: each one in `open` is upserted,
// and every stored login still open but missing from `open` is closed at now.
std::vector<Change> MachineLog::loginsNow(const std::vector<Login>& open) {
    State& s = *state_;
    s.requireStarted();
    // Checked before anything is read or written, so one login without a session id leaves the
    // slot untouched.
    for (const Login& login : open) {
        if (login.sessionId.empty()) {
            throw InvalidRequest("a login needs its session id");
        }
    }
    const MachineSettings settings = s.readSettings();
    const std::int64_t nowUs = s.nowMs() * 1000;
    std::vector<Change> changes;
    std::string user = s.boot->user;
    s.registry.transaction([&] {
        const int slot = s.ownSlot(*s.boot, settings.MaxLogSize);
        std::vector<store::SlotLogin> stored = store::ReadSlotLogins(s.registry, slot);
        std::set<std::string> ids;
        for (Login login : open) {
            ids.insert(login.sessionId);
            if (login.fromUs == 0) {
                login.fromUs = nowUs;
            }
            if (s.upsertLogin(slot, stored, login)) {
                Add(changes, Change::Logins);
            }
            if (user.empty() && !login.user.empty()) {
                user = login.user;
                s.registry.writeValue(LogKey, store::UserValueName(slot), RegValue::String(user));
                Add(changes, Change::User);
            }
        }
        // `stored` already holds the logins upserted above, because upsertLogin appends new ones;
        // their ids are in `ids`, so they stay open.
        for (store::SlotLogin& one : stored) {
            if (one.login.toUs == 0 && ids.count(one.login.sessionId) == 0) {
                one.login.toUs = std::max(nowUs, one.login.fromUs);
                s.writeLogin(slot, one.index, one.login);
                Add(changes, Change::Logins);
            }
        }
        s.slot = slot;
    });
    s.boot->user = user;
    return changes;
}

} // namespace horavex::service
