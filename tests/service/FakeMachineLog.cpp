// service::MachineLog kept in memory, for the bus tests: the daemon's plumbing (the interface,
// polkit, logind, the signals) checked apart from the store's rules. HORAVEX_FAKE_LOG_FAIL=1 in
// the environment makes every change throw the store's error.

#include "platform/Registry.h"
#include "service/MachineLog.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace horavex::service {

// Everything the log keeps lives here, in memory. Sessions are held newest first, logins are
// grouped by boot id, and the current boot id is read from the clock once at construction. Nothing
// is written anywhere, so each new MachineLog starts empty.
struct MachineLog::State {
    const BootClock& clock;
    std::vector<store::StoredSession> sessions;
    MachineSettings settings;
    std::map<std::string, std::vector<Login>> logins;
    std::string bootId;

    // The environment is read on every call, so a test can switch failures on or off between
    // calls, and only the exact text "1" triggers one. The changing methods call this before
    // touching any state, so a thrown call leaves the state as it was.
    void failIfAsked() const {
        const char* fail = std::getenv("HORAVEX_FAKE_LOG_FAIL");
        if (fail != nullptr && std::string(fail) == "1") {
            throw platform::RegistryError("fake store: disk full");
        }
    }
    // The running boot's session is the one whose boot id equals the current one. It is null until
    // start() has recorded one.
    store::StoredSession* running() {
        auto found = std::find_if(sessions.begin(), sessions.end(),
                                  [&](const auto& one) { return one.bootId == bootId; });
        return found == sessions.end() ? nullptr : &*found;
    }
    // The wall clock as a day count: milliseconds divided by 86,400,000 per day, plus the same
    // fixed day offset record() uses.
    double nowDays() const { return 25569.0 + static_cast<double>(clock.unixMs()) / 86'400'000.0; }
    // The boot's start is the wall clock minus the up-time, cut to whole minutes for both the
    // day-count login and the utc seconds. For example, a start of 90,500 ms gives minute 1, a
    // Login of the offset plus 1/1440, and utc.login 60. The new session goes in front at slot 0,
    // and every older slot number moves up by one.
    void record() {
        store::StoredSession session;
        session.slot = 0;
        session.bootId = bootId;
        const std::int64_t startMs = clock.unixMs() - static_cast<std::int64_t>(clock.uptimeMs());
        session.entry.Login = 25569.0 + static_cast<double>(startMs / 60'000) / 1440.0;
        session.utc.login = startMs / 60'000 * 60;
        for (auto& other : sessions) {
            ++other.slot;
        }
        sessions.insert(sessions.begin(), session);
    }
};

MachineLog::MachineLog(platform::Registry&, const BootClock& clock)
    : state_(std::make_unique<State>(State{clock, {}, {}, {}, clock.bootId()})) {}

// The hooks are taken and dropped here: no history is read and nothing is journalled.
MachineLog::MachineLog(platform::Registry& registry, const BootClock& clock, MachineLogHooks)
    : MachineLog(registry, clock) {}

MachineLog::~MachineLog() = default;

std::vector<std::string> MachineLog::takeNotes() {
    return {};
}

// Each open login first passes through loginStarted, which skips ids already kept and may throw
// through the failure hook. Then every login of this boot that is still open but missing from the
// list is closed at the current time. One Change::Logins is added per login closed, so the result
// can hold repeats.
std::vector<Change> MachineLog::loginsNow(const std::vector<Login>& open) {
    std::vector<Change> changes;
    for (const Login& login : open) {
        for (Change change : loginStarted(login)) {
            changes.push_back(change);
        }
    }
    for (Login& login : state_->logins[state_->bootId]) {
        if (login.toUs == 0 && std::none_of(open.begin(), open.end(), [&](const Login& one) {
                return one.sessionId == login.sessionId;
            })) {
            login.toUs = state_->clock.unixMs() * 1000;
            changes.push_back(Change::Logins);
        }
    }
    return changes;
}

// A second start in the same boot finds its session and only takes back an end, setting Logout to
// 0 and Crash to false, with no change reported. Otherwise the boot is recorded afresh.
std::vector<Change> MachineLog::start() {
    if (auto* session = state_->running()) {
        session->entry.Logout = 0;
        session->entry.Crash = false;
        return {};
    }
    state_->record();
    return {Change::Session};
}

void MachineLog::stamp() {
    // A stamp is taken only with SafeMode on. It writes the current day count as Logout and sets
    // Crash, so a session that never gets a real end reads as a crash at its last stamp.
    if (auto* session = state_->running(); session != nullptr && state_->settings.SafeMode) {
        session->entry.Logout = state_->nowDays();
        session->entry.Crash = true;
    }
}

// This is the wait until the next whole minute of up-time. At 10,250 ms up it is 60,000 − 10,250 =
// 49,750 ms.
std::uint64_t MachineLog::msUntilNextStamp() const {
    return 60'000 - state_->clock.uptimeMs() % 60'000;
}

std::vector<Change> MachineLog::clockChanged() {
    return {};
}

std::vector<Change> MachineLog::loginStarted(const Login& login) {
    state_->failIfAsked();
    // A session id this boot already holds is ignored, so a login announced twice reports no
    // change.
    auto& logins = state_->logins[state_->bootId];
    if (std::any_of(logins.begin(), logins.end(),
                    [&](const Login& one) { return one.sessionId == login.sessionId; })) {
        return {};
    }
    logins.push_back(login);
    auto* session = state_->running();
    // The first login that arrives while the running session has no user names the boot's user;
    // later logins only join the list.
    if (session != nullptr && session->entry.UserName.empty()) {
        session->entry.UserName = login.user;
        return {Change::User, Change::Logins};
    }
    return {Change::Logins};
}

std::vector<Change> MachineLog::loginEnded(const std::string& sessionId, std::int64_t toUs) {
    state_->failIfAsked();
    // Only an open login, with toUs 0, is closed, so a second end for the same id, or an unknown
    // id, reports nothing. The given toUs is stored as passed.
    for (Login& login : state_->logins[state_->bootId]) {
        if (login.sessionId == sessionId && login.toUs == 0) {
            login.toUs = toUs;
            return {Change::Logins};
        }
    }
    return {};
}

// Logout is set to now and Crash cleared, then every still-open login of this boot is closed at
// the current time in microseconds. Without a running session nothing changes.
std::vector<Change> MachineLog::recordEnd(EndCause) {
    state_->failIfAsked();
    auto* session = state_->running();
    if (session == nullptr) {
        return {};
    }
    session->entry.Logout = state_->nowDays();
    session->entry.Crash = false;
    for (Login& login : state_->logins[state_->bootId]) {
        if (login.toUs == 0) {
            login.toUs = state_->clock.unixMs() * 1000;
        }
    }
    return {Change::End};
}

// A recorded end is taken back by zeroing Logout; Crash and the logins' ends stay as they are.
std::vector<Change> MachineLog::shutdownCancelled() {
    if (auto* session = state_->running()) {
        session->entry.Logout = 0;
        return {Change::End};
    }
    return {};
}

std::vector<store::StoredSession> MachineLog::sessions() const {
    return state_->sessions;
}

MachineSettings MachineLog::settings() const {
    return state_->settings;
}

RunningBoot MachineLog::running() const {
    RunningBoot boot;
    if (const auto* session = state_->running()) {
        boot.slot = session->slot;
        boot.bootId = session->bootId;
        boot.login = session->entry.Login;
        boot.loginUs = session->utc.login.value_or(0) * 1'000'000;
        boot.user = session->entry.UserName;
    }
    return boot;
}

std::vector<Login> MachineLog::logins(const std::string& bootId) const {
    // An empty id means the running boot. The id must belong to a stored session, or
    // InvalidRequest is thrown, while a stored boot with no logins gives an empty list.
    const std::string id = bootId.empty() ? state_->bootId : bootId;
    if (std::none_of(state_->sessions.begin(), state_->sessions.end(),
                     [&](const auto& one) { return one.bootId == id; })) {
        throw InvalidRequest("no session of the boot " + id + " in the log");
    }
    const auto found = state_->logins.find(id);
    return found == state_->logins.end() ? std::vector<Login>{} : found->second;
}

// Every session and login is dropped, the running boot's included, and the running boot is then
// recorded afresh in slot 0.
std::vector<Change> MachineLog::clear() {
    state_->failIfAsked();
    state_->sessions.clear();
    state_->logins.clear();
    state_->record();
    return {Change::Clear, Change::Session};
}

std::vector<Change> MachineLog::setSettings(const MachineSettings& settings) {
    state_->failIfAsked();
    // The range 1 to 999 is checked before anything is assigned, so a refused value leaves the
    // settings untouched.
    if (settings.MaxLogSize < 1 || settings.MaxLogSize > 999) {
        throw InvalidRequest("MaxLogSize out of range");
    }
    state_->settings = settings;
    return {Change::Settings};
}

// Nothing is imported and 0 is reported, unless the failure hook throws first.
std::size_t MachineLog::importHistory() {
    state_->failIfAsked();
    return 0;
}

} // namespace horavex::service
