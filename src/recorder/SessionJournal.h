#pragma once

#include "core/DateTime.h"
#include "core/EndCause.h"
#include "core/Log.h"

#include <string>
#include <utility>
#include <vector>

// The journal entries of a session's start and end, for whatever process records the session
// (the recorder, or a service without windows).
namespace horavex::recorder {

// The entries' message ids (documented in the journal catalog installed with us).
inline constexpr const char* SessionStartedMessageId = "34c34515da0a4d9c887b815446ada522";
inline constexpr const char* SessionEndedMessageId = "b7a4f15b09f341ae945b33673d1059a7";

// One structured journal entry: its MESSAGE_ID, MESSAGE and the HORAVEX_* fields.
struct JournalEntry {
    std::string messageId;
    std::string message;
    std::vector<std::pair<std::string, std::string>> fields;
};

// "Session of USER started at LOGIN": HORAVEX_LOGIN, HORAVEX_USER, HORAVEX_BOOT_ID.
JournalEntry SessionStartedEntry(core::TDateTime login, const std::string& userName,
                                 const std::string& bootId);
// "Session of USER from LOGIN ended at LOGOUT (why)": HORAVEX_LOGIN, HORAVEX_END (the cause's
// kind), HORAVEX_END_CAUSE, HORAVEX_USER, HORAVEX_LOGOUT (when known) and HORAVEX_BOOT_ID (when
// given).
JournalEntry SessionEndedEntry(const core::Log& session, const std::string& bootId,
                               core::EndCause cause);

} // namespace horavex::recorder
