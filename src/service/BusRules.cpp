/*
 * Makes the bus service's decisions without touching the bus: the name each change signal carries,
 * the checks on SetSettings' arguments against the current settings, the normal form of a boot-id
 * argument, and the polkit action, flags and timeout for each guarded change along with how
 * polkit's reply is read. It also decides which logind sessions count as logins. Each function
 * maps its inputs to a value or an error text; the bus code sends the result.
 */
#include "BusRules.h"

#include "platform/BootId.h"
#include "platform/BootRecords.h"

#include <algorithm>

namespace horavex::service {

// A value outside the listed ones gives an empty name.
const char* ChangeName(Change change) {
    switch (change) {
    case Change::Session:
        return "session";
    case Change::User:
        return "user";
    case Change::End:
        return "end";
    case Change::Clear:
        return "clear";
    case Change::Settings:
        return "settings";
    case Change::Import:
        return "import";
    case Change::Logins:
        return "logins";
    }
    return "";
}

SettingsRequest ApplySettingArguments(const MachineSettings& current,
                                      const std::vector<SettingArgument>& arguments) {
    // Starts from the current settings, so keys that are not given keep their values.
    SettingsRequest request{current, {}};
    // The count is checked before any key is looked at.
    if (arguments.size() > MaxSettingArguments) {
        request.error =
            "too many settings in one call (at most " + std::to_string(MaxSettingArguments) + ")";
        return request;
    }
    std::vector<std::string> seen;
    // The first error ends the loop. settings may already hold earlier keys' new values by then,
    // so a caller must look at error before using settings.
    for (const SettingArgument& argument : arguments) {
        if (std::find(seen.begin(), seen.end(), argument.key) != seen.end()) {
            request.error = "the setting " + argument.key + " is given twice";
            return request;
        }
        seen.push_back(argument.key);
        if (argument.key == "MaxLogSize") {
            if (argument.signature != "q") {
                request.error = "MaxLogSize takes a uint16 (q), not " + argument.signature;
                return request;
            }
            // The range is inclusive: 0 and 1000 are refused, while 1 and 999 pass. The check
            // keeps the cast below within 16 bits.
            if (argument.number < 1 || argument.number > 999) {
                request.error =
                    "MaxLogSize must be 1 to 999, not " + std::to_string(argument.number);
                return request;
            }
            request.settings.MaxLogSize = static_cast<std::uint16_t>(argument.number);
        } else if (argument.key == "SafeMode") {
            if (argument.signature != "b") {
                request.error = "SafeMode takes a boolean (b), not " + argument.signature;
                return request;
            }
            request.settings.SafeMode = argument.flag;
        } else {
            request.error = "unknown setting '" + argument.key + "' (MaxLogSize, SafeMode)";
            return request;
        }
    }
    return request;
}

std::optional<std::string> BootIdArgument(const std::string& text) {
    // An empty text names the running boot: it yields an empty id, not nothing.
    if (text.empty()) {
        return std::string();
    }
    std::string id = platform::BootIdText(text);
    // BootIdText gives an empty string for text that is no boot id; that becomes the "nothing" the
    // caller turns into InvalidArgs.
    if (id.empty()) {
        return std::nullopt;
    }
    return id;
}

const char* PolkitAction(Guarded what) {
    switch (what) {
    case Guarded::ClearLog:
        return "org.horavex.Horavex1.clear-log";
    case Guarded::SetSettings:
        return "org.horavex.Horavex1.change-settings";
    case Guarded::ImportHistory:
        return "org.horavex.Horavex1.import-history";
    }
    return "";
}

std::uint32_t PolkitFlags(bool callerAllowsInteraction) {
    return callerAllowsInteraction ? 1U : 0U;
}

std::uint64_t PolkitTimeoutUs(bool callerAllowsInteraction) {
    // sd-bus's own default for a call is 25 s; a person typing a password gets 2 minutes.
    return callerAllowsInteraction ? 120'000'000ULL : 25'000'000ULL;
}

PolkitDecision DecidePolkit(const PolkitReply& reply, Guarded what) {
    const std::string action = PolkitAction(what);
    // A failed call is judged before the reply's flags. Its message is preferred, and the error
    // name is used only when the message is empty.
    if (reply.callFailed) {
        return {false, "polkit could not be asked about " + action + ": " +
                           (reply.errorMessage.empty() ? reply.errorName : reply.errorMessage)};
    }
    if (reply.isAuthorized) {
        return {true, {}};
    }
    // A challenge is only reported when the call was answered and did not authorize.
    if (reply.isChallenge) {
        return {false, "not authorized for " + action +
                           " without authentication; the caller did not allow interactive "
                           "authorization"};
    }
    return {false, "not authorized for " + action};
}

bool IsLoginSession(const std::string& sessionClass, const std::string& user) {
    // The class is checked first, so the account lookup runs only for user sessions; an empty user
    // name is refused before the lookup too.
    if (sessionClass != "user" && sessionClass != "user-early") {
        return false;
    }
    return !user.empty() && platform::IsPersonAccount(user, true);
}

bool IsClosingState(const std::string& state) {
    return state == "closing";
}

} // namespace horavex::service
