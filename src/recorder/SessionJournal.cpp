/*
 * Builds the structured journal entries for a session's start and end. Each entry has a readable
 * MESSAGE, and its HORAVEX_* fields carry the login and logout as ISO local times, the user, the
 * end cause and the boot id.
 */
#include "SessionJournal.h"

#include "platform/LocalTime.h"

namespace horavex::recorder {

namespace {

// "Session of ann", or "Session" for a session nobody has logged into yet (the machine's boot).
std::string SessionOf(const std::string& userName) {
    // An empty user name gives just "Session".
    return userName.empty() ? std::string("Session") : "Session of " + userName;
}

} // namespace

JournalEntry SessionStartedEntry(core::TDateTime login, const std::string& userName,
                                 const std::string& bootId) {
    const std::string loginText = platform::IsoLocalTime(login);
    return {
        SessionStartedMessageId,
        SessionOf(userName) + " started at " + loginText,
        {{"HORAVEX_LOGIN", loginText}, {"HORAVEX_USER", userName}, {"HORAVEX_BOOT_ID", bootId}}};
}

JournalEntry SessionEndedEntry(const core::Log& session, const std::string& bootId,
                               core::EndCause cause) {
    const std::string login = platform::IsoLocalTime(session.Login);
    // A Logout of 0 means the end is unknown. The message then says "ended at an unknown time" and
    // HORAVEX_LOGOUT is left out.
    const std::string logout =
        session.Logout != 0 ? platform::IsoLocalTime(session.Logout) : std::string();
    JournalEntry entry{SessionEndedMessageId,
                       SessionOf(session.UserName) + " from " + login +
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
    // The end entry adds the boot id only when one is given, while the start entry always carries
    // HORAVEX_BOOT_ID, even when it is empty.
    if (!bootId.empty()) {
        entry.fields.emplace_back("HORAVEX_BOOT_ID", bootId);
    }
    return entry;
}

} // namespace horavex::recorder
