#pragma once

#include <string>
#include <utility>
#include <vector>

namespace horavex::platform {

// Writes one structured entry to the system journal: MESSAGE_ID, MESSAGE, PRIORITY (info) and
// the given fields (upper-case names). False when the journal cannot take it (no journald).
bool SendJournalEntry(const std::string& messageId, const std::string& message,
                      const std::vector<std::pair<std::string, std::string>>& fields);

} // namespace horavex::platform
