#include "BootId.h"
#include "BootRecords.h"

#include <systemd/sd-id128.h>
#include <systemd/sd-journal.h>
#include <systemd/sd-messages.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <system_error>

namespace horavex::platform {

const char* const PersistentJournalFolder = "/var/log/journal";

namespace {

std::string errorText(int negativeErrno) {
    return std::generic_category().message(-negativeErrno);
}

// Owns an open journal.
class Journal {
public:
    Journal(const std::string& directory)
        : name_(directory.empty() ? "system journal" : directory) {
        int rc = 0;
        if (directory.empty()) {
            rc = sd_journal_open(&journal_, SD_JOURNAL_LOCAL_ONLY | SD_JOURNAL_SYSTEM);
        } else {
            struct stat st {};
            if (::stat(directory.c_str(), &st) != 0) {
                fail(std::strerror(errno));
            }
            if (!S_ISDIR(st.st_mode)) {
                fail("not a folder");
            }
            rc = sd_journal_open_directory(&journal_, directory.c_str(), 0);
        }
        if (rc < 0) {
            fail("cannot open the journal: " + errorText(rc));
        }
    }
    ~Journal() {
        if (journal_ != nullptr) {
            sd_journal_close(journal_);
        }
    }
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    [[noreturn]] void fail(const std::string& reason) const {
        throw BootSourceError(name_ + ": " + reason);
    }
    void check(int rc, const char* action) const {
        if (rc < 0) {
            fail(std::string(action) + ": " + errorText(rc));
        }
    }

    std::vector<std::string> bootIds() {
        std::vector<std::string> ids;
        check(sd_journal_query_unique(journal_, "_BOOT_ID"), "cannot list the boots");
        const void* data = nullptr;
        size_t length = 0;
        SD_JOURNAL_FOREACH_UNIQUE(journal_, data, length) {
            const std::string field(static_cast<const char*>(data), length);
            const std::string prefix = "_BOOT_ID=";
            if (field.rfind(prefix, 0) == 0) {
                ids.push_back(field.substr(prefix.size()));
            }
        }
        return ids;
    }

    // Restricts the entries to the boot and, when given, one message id.
    void select(const std::string& bootId, const char* messageId = nullptr) {
        sd_journal_flush_matches(journal_);
        const std::string boot = "_BOOT_ID=" + bootId;
        check(sd_journal_add_match(journal_, boot.data(), boot.size()), "cannot read");
        if (messageId != nullptr) {
            const std::string id = std::string("MESSAGE_ID=") + messageId;
            check(sd_journal_add_match(journal_, id.data(), id.size()), "cannot read");
        }
    }

    bool first() {
        check(sd_journal_seek_head(journal_), "cannot read");
        const int rc = sd_journal_next(journal_);
        check(rc, "cannot read");
        return rc > 0;
    }
    bool last() {
        check(sd_journal_seek_tail(journal_), "cannot read");
        const int rc = sd_journal_previous(journal_);
        check(rc, "cannot read");
        return rc > 0;
    }

    std::int64_t realtimeUs() {
        uint64_t usec = 0;
        check(sd_journal_get_realtime_usec(journal_, &usec), "cannot read a time stamp");
        return static_cast<std::int64_t>(usec);
    }
    std::int64_t monotonicUs() {
        uint64_t usec = 0;
        sd_id128_t boot{};
        check(sd_journal_get_monotonic_usec(journal_, &usec, &boot), "cannot read a time stamp");
        return static_cast<std::int64_t>(usec);
    }
    std::string field(const char* name) {
        const void* data = nullptr;
        size_t length = 0;
        if (sd_journal_get_data(journal_, name, &data, &length) < 0) {
            return {};
        }
        const std::string text(static_cast<const char*>(data), length);
        return text.substr(std::strlen(name) + 1);
    }

private:
    std::string name_;
    sd_journal* journal_ = nullptr;
};

std::string idText(sd_id128_t id) {
    char text[SD_ID128_STRING_MAX];
    return sd_id128_to_string(id, text);
}

} // namespace

std::vector<BootRecord> ReadJournalBoots(const std::string& directory) {
    Journal journal(directory);
    const std::string shutdownId = idText(SD_MESSAGE_SHUTDOWN);
    const std::string stopId = idText(SD_MESSAGE_JOURNAL_STOP);
    const std::string loginId = idText(SD_MESSAGE_SESSION_START);

    std::vector<BootRecord> boots;
    for (const std::string& id : journal.bootIds()) {
        BootRecord boot;
        boot.bootId = BootIdText(id);
        journal.select(id);
        if (!journal.first()) {
            continue;
        }
        // The boot instant as the first entry's clock saw it: its time less the time since boot.
        boot.startUs = journal.realtimeUs() - journal.monotonicUs();
        journal.last();
        boot.lastUs = journal.realtimeUs();
        boot.shutdown = journal.field("MESSAGE_ID") == stopId;
        if (!boot.shutdown) {
            journal.select(id, shutdownId.c_str());
            boot.shutdown = journal.first();
        }
        journal.select(id, loginId.c_str());
        if (journal.first()) {
            boot.user = journal.field("USER_ID");
        }
        boots.push_back(boot);
    }
    if (boots.empty()) {
        journal.fail("no journal entries found");
    }
    std::sort(boots.begin(), boots.end(),
              [](const BootRecord& a, const BootRecord& b) { return a.startUs < b.startUs; });
    return boots;
}

} // namespace horavex::platform
