#pragma once

#include "MachineLog.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the service decides about its bus callers without touching the bus: the checks of their
// arguments, polkit's answer, which of logind's sessions are logins. The bus code reads the
// messages and applies these.
namespace horavex::service {

// One entry of SetSettings' a{sv}, as read from the message: the key, the variant's signature
// and its value when it is one of the types a setting may have.
struct SettingArgument {
    std::string key;
    std::string signature;    // the variant's contents, e.g. "q", "b", "s", "ai"
    std::uint64_t number = 0; // the value for "q"
    bool flag = false;        // the value for "b"
};

// More entries than this in one SetSettings call are refused before any is read further.
inline constexpr std::size_t MaxSettingArguments = 16;

// The settings after `arguments` are applied to `current`, or the reason they are refused
// (InvalidArgs: an unknown key, a wrong type, a value out of range, a key given twice).
struct SettingsRequest {
    MachineSettings settings;
    std::string error; // empty: valid
};
SettingsRequest ApplySettingArguments(const MachineSettings& current,
                                      const std::vector<SettingArgument>& arguments);

// GetLogins' argument: "" (the running boot) or a boot id as the kernel or the journal writes it.
// The id in the form the log keeps, or nothing when the text is no boot id at all.
std::optional<std::string> BootIdArgument(const std::string& text);

// The changes polkit is asked for.
enum class Guarded { ClearLog, SetSettings, ImportHistory };
const char* PolkitAction(Guarded what); // "org.horavex.Horavex1.clear-log", ...

// CheckAuthorization's flags: AllowUserInteraction (1) only when the caller allows it.
std::uint32_t PolkitFlags(bool callerAllowsInteraction);

// How long polkit may take to answer: a password prompt takes a person's time, a plain check
// does not. Microseconds.
std::uint64_t PolkitTimeoutUs(bool callerAllowsInteraction);

// What polkit said, as the bus call's reply gave it.
struct PolkitReply {
    bool callFailed = false;  // no answer: polkit missing, refused the call, timed out
    std::string errorName;    // of the failed call
    std::string errorMessage; // of the failed call
    bool isAuthorized = false;
    bool isChallenge = false; // authorization would need the interaction the caller did not allow
};
struct PolkitDecision {
    bool allowed = false;
    std::string reason; // for NotAuthorized
};
PolkitDecision DecidePolkit(const PolkitReply& reply, Guarded what);

// A session of logind that counts as a person's login: its class is a user's ("user", or
// "user-early" for root's early console) and its account is a person's, with the history
// import's rules (no login screen's account, no system account of this machine).
bool IsLoginSession(const std::string& sessionClass, const std::string& user);

// A session's state that ends it as a login: "closing" (the person logged out, processes may
// linger).
bool IsClosingState(const std::string& state);

} // namespace horavex::service
