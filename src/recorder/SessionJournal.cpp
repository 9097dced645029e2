#include "SessionJournal.h"

#include "platform/LocalTime.h"

#include <cstdio>

namespace horavex::recorder {

std::string LocalIsoText(core::TDateTime value) {
    const auto instant = platform::ResolveLocalDateTime(value);
    if (!instant) {
        return {};
    }
    const core::DateParts date = core::DecodeDate(value);
    const core::TimeParts time = core::DecodeTime(value);
    const int offsetMinutes = instant->utcOffsetSeconds / 60;
    const int absolute = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", date.year,
                  date.month, date.day, time.hour, time.minute, time.second,
                  offsetMinutes < 0 ? '-' : '+', absolute / 60, absolute % 60);
    return text;
}

JournalEntry SessionStartedEntry(core::TDateTime login, const std::string& userName,
                                 const std::string& bootId) {
    const std::string loginText = LocalIsoText(login);
    return {
        SessionStartedMessageId,
        "Session of " + userName + " started at " + loginText,
        {{"HORAVEX_LOGIN", loginText}, {"HORAVEX_USER", userName}, {"HORAVEX_BOOT_ID", bootId}}};
}

JournalEntry SessionEndedEntry(const core::Log& session, const std::string& bootId,
                               core::EndCause cause) {
    const std::string login = LocalIsoText(session.Login);
    const std::string logout = session.Logout != 0 ? LocalIsoText(session.Logout) : std::string();
    JournalEntry entry{SessionEndedMessageId,
                       "Session of " + session.UserName + " from " + login +
                           (logout.empty() ? " ended at an unknown time" : " ended at " + logout) +
                           " (" + std::string(core::EndCauseText(cause)) + ")",
                       {
                           {"HORAVEX_LOGIN", login},
                           {"HORAVEX_END", std::string(core::EndKindName(core::EndKindOf(cause)))},
                           {"HORAVEX_END_CAUSE", std::string(core::EndCauseName(cause))},
                           {"HORAVEX_USER", session.UserName},
                       }};
    if (!logout.empty()) {
        entry.fields.emplace_back("HORAVEX_LOGOUT", logout);
    }
    if (!bootId.empty()) {
        entry.fields.emplace_back("HORAVEX_BOOT_ID", bootId);
    }
    return entry;
}

} // namespace horavex::recorder
