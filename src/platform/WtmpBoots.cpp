#include "BootRecords.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utmpx.h>

namespace horavex::platform {

const char* const SystemWtmpFile = "/var/log/wtmp";

namespace {

std::string fieldText(const char* field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

std::int64_t recordTimeUs(const utmpx& record) {
    return static_cast<std::int64_t>(record.ut_tv.tv_sec) * 1'000'000 + record.ut_tv.tv_usec;
}

} // namespace

std::vector<BootRecord> ReadWtmpBoots(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw BootSourceError(file + ": " + std::strerror(errno));
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw BootSourceError(file + ": cannot read: " + std::strerror(errno));
    }
    if (bytes.size() % sizeof(utmpx) != 0) {
        throw BootSourceError(file + ": not a wtmp file (its size is not a whole number of " +
                              std::to_string(sizeof(utmpx)) + "-byte records)");
    }

    std::vector<BootRecord> boots;
    bool inBoot = false; // a boot is open and not yet shut down
    for (std::size_t offset = 0; offset < bytes.size(); offset += sizeof(utmpx)) {
        utmpx record{};
        std::memcpy(&record, bytes.data() + offset, sizeof record);
        const std::string user = fieldText(record.ut_user, sizeof record.ut_user);
        const std::int64_t at = recordTimeUs(record);
        if (record.ut_type == BOOT_TIME) {
            boots.push_back(BootRecord{at, at, false, {}, {}});
            inBoot = true;
            continue;
        }
        if (!inBoot) {
            continue; // records before the first reboot record, or after a shutdown
        }
        BootRecord& boot = boots.back();
        if (at > boot.lastUs) {
            boot.lastUs = at;
        }
        if (record.ut_type == RUN_LVL && user == "shutdown") {
            boot.shutdown = true;
            boot.lastUs = at;
            inBoot = false;
        } else if (record.ut_type == USER_PROCESS && boot.user.empty()) {
            boot.user = user;
        }
    }
    return boots;
}

} // namespace horavex::platform
