/*
 * Builds one journal entry as FIELD=value strings and hands them as a single iovec array to
 * sd_journal_sendv, found once in libsystemd through SystemdFunction. Each iovec points into a
 * string in lines, so lines must outlive the send.
 */
#include "Journal.h"

#include "Systemd.h"

#include <sys/uio.h>
#include <systemd/sd-journal.h>

namespace horavex::platform {

bool SendJournalEntry(const std::string& messageId, const std::string& message,
                      const std::vector<std::pair<std::string, std::string>>& fields) {
    std::vector<std::string> lines{"MESSAGE_ID=" + messageId, "MESSAGE=" + message, "PRIORITY=6",
                                   "SYSLOG_IDENTIFIER=horavex"};
    for (const auto& [name, value] : fields) {
        lines.push_back(name + "=" + value);
    }
    std::vector<iovec> parts;
    for (std::string& line : lines) {
        parts.push_back({line.data(), line.size()});
    }
    static const auto send = SystemdFunction<decltype(sd_journal_sendv)>("sd_journal_sendv");
    // A lookup that found nothing gives false without trying, as does a negative return from the
    // send.
    return send != nullptr && send(parts.data(), static_cast<int>(parts.size())) >= 0;
}

} // namespace horavex::platform
