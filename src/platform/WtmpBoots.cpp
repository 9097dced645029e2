/*
 * Turns a wtmp file or a wtmpdb database into a BootHistory. Each reader converts its records into
 * core::BootEvent values in file order, and core::BootsOfRecords groups them into boots, asking
 * IsPersonAccount which logins count. Accounts are checked against this machine's user database
 * only when the file read is the system's own, judged by device and inode.
 */
#include "BootRecords.h"
#include "core/BootTimeline.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <utmpx.h>

namespace horavex::platform {

const char* const SystemWtmpFile = "/var/log/wtmp";
const char* const SystemWtmpdbFile = "/var/lib/wtmpdb/wtmp.db";

namespace {

// utmpx text fields need not end with a NUL, so the length is bounded by the field size.
std::string fieldText(const char* field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

std::int64_t recordTimeUs(const utmpx& record) {
    return static_cast<std::int64_t>(record.ut_tv.tv_sec) * 1'000'000 + record.ut_tv.tv_usec;
}

// UID_MIN of /etc/login.defs: the first id of a person's account (1000 when not set).
unsigned long FirstUserId() {
    std::ifstream in("/etc/login.defs");
    std::string key;
    // Reads a word at a time; a line whose first word is not UID_MIN, comments included, is
    // skipped whole, and a missing file or a non-numeric value gives 1000.
    while (in >> key) {
        if (key == "UID_MIN") {
            unsigned long id = 0;
            if (in >> id) {
                return id;
            }
            break;
        }
        std::string rest;
        std::getline(in, rest);
    }
    return 1000;
}

BootHistory HistoryOf(const core::Timeline& timeline, const std::string& file) {
    BootHistory history;
    for (const core::TimelineBoot& b : timeline.boots) {
        history.boots.push_back({b.startUs, b.lastUs, b.shutdown, b.user, {}});
    }
    if (timeline.outOfPlace > 0) {
        history.notes.push_back(file + ": " + std::to_string(timeline.outOfPlace) +
                                " records out of time order left out (written while the clock "
                                "was wrong)");
    }
    return history;
}

bool IsSystemFile(const std::string& file, const char* systemFile) {
    struct stat a {};
    struct stat b {};
    // Device and inode, not the path, decide, so another path to the same file still counts; if
    // either stat fails the answer is no.
    return ::stat(file.c_str(), &a) == 0 && ::stat(systemFile, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

} // namespace

// Greeter accounts never count; for a file from another machine every other name does, and on this
// machine root and ids from UID_MIN up count.
bool IsPersonAccount(const std::string& user, bool thisMachine) {
    if (core::IsGreeterAccount(user)) {
        return false;
    }
    if (!thisMachine) {
        return true;
    }
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwnam_r(user.c_str(), &entry, buffer, sizeof buffer, &found) != 0 ||
        found == nullptr) {
        return true; // not an account of this machine (any more): nothing says it is a system one
    }
    static const unsigned long firstUserId = FirstUserId();
    return found->pw_uid == 0 || found->pw_uid >= firstUserId;
}

BootHistory ReadWtmpBoots(const std::string& file, std::int64_t nowUs) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw BootSourceError(file + ": " + std::strerror(errno));
    }
    // The whole file is read at once; its size must then be a whole number of utmpx records.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw BootSourceError(file + ": cannot read: " + std::strerror(errno));
    }
    if (bytes.size() % sizeof(utmpx) != 0) {
        throw BootSourceError(file + ": not a wtmp file (its size is not a whole number of " +
                              std::to_string(sizeof(utmpx)) + "-byte records)");
    }

    std::vector<core::BootEvent> events;
    events.reserve(bytes.size() / sizeof(utmpx));
    for (std::size_t offset = 0; offset < bytes.size(); offset += sizeof(utmpx)) {
        utmpx record{};
        std::memcpy(&record, bytes.data() + offset, sizeof record);
        core::BootEvent event;
        event.atUs = recordTimeUs(record);
        if (record.ut_type == BOOT_TIME) {
            event.kind = core::BootEvent::Kind::Boot;
        } else if (record.ut_type == RUN_LVL &&
                   fieldText(record.ut_user, sizeof record.ut_user) == "shutdown") {
            event.kind = core::BootEvent::Kind::Shutdown;
        } else if (record.ut_type == USER_PROCESS) {
            event.kind = core::BootEvent::Kind::Login;
            event.user = fieldText(record.ut_user, sizeof record.ut_user);
        }
        // Every record becomes an event carrying its time, including types not matched above,
        // which keep the event's default kind.
        events.push_back(std::move(event));
    }
    const bool thisMachine = IsSystemFile(file, SystemWtmpFile);
    return HistoryOf(core::BootsOfRecords(events, nowUs,
                                          [&](const std::string& user) {
                                              return IsPersonAccount(user, thisMachine);
                                          }),
                     file);
}

BootHistory ReadWtmpdbBoots(const std::string& file, std::int64_t nowUs) {
    struct stat st {};
    // stat first so a missing or unreadable file is reported with the system's errno text rather
    // than SQLite's.
    if (::stat(file.c_str(), &st) != 0) {
        throw BootSourceError(file + ": " + std::strerror(errno));
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // Closing is tied to the handle before rc is checked, since SQLite usually returns a handle
    // even when opening fails; its message is used when there is one.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    if (rc != SQLITE_OK) {
        throw BootSourceError(file + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
    }
    sqlite3_stmt* rawStatement = nullptr;
    // ID order is the order the rows were written in: a user row belongs to the boot before it.
    if (sqlite3_prepare_v2(db.get(), "SELECT Type, User, Login, Logout FROM wtmp ORDER BY ID", -1,
                           &rawStatement, nullptr) != SQLITE_OK) {
        throw BootSourceError(file + ": not a wtmpdb database (" + sqlite3_errmsg(db.get()) + ")");
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(rawStatement, sqlite3_finalize);
    constexpr int BootRow = 1; // wtmpdb's BOOT_TIME
    constexpr int UserRow = 3; // wtmpdb's USER_PROCESS
    std::vector<core::BootEvent> events;
    // The open boot's end, placed after its rows.
    bool hasShutdown = false;
    std::int64_t shutdownUs = 0;
    // A boot row's Logout is its shutdown time, held back until the next boot row or the end so it
    // lands after that boot's user rows: Boot(login 100, logout 500) then User(200, 300) gives
    // Boot@100, Login@200, Other@300, Shutdown@500.
    auto closeBoot = [&] {
        if (hasShutdown) {
            events.push_back({core::BootEvent::Kind::Shutdown, shutdownUs, {}});
            hasShutdown = false;
        }
    };
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const int type = sqlite3_column_int(statement.get(), 0);
        const auto* userText =
            reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 1));
        // The column text is copied at once, since SQLite's pointer is good only until the next
        // step.
        const std::string user = userText ? userText : "";
        // Types are checked before the integer reads, since SQLite leaves column_type undefined
        // once a value has been converted.
        const bool hasLogin = sqlite3_column_type(statement.get(), 2) != SQLITE_NULL;
        const bool hasLogout = sqlite3_column_type(statement.get(), 3) != SQLITE_NULL;
        const std::int64_t login = sqlite3_column_int64(statement.get(), 2);
        const std::int64_t logout = sqlite3_column_int64(statement.get(), 3);
        // Rows without a Login time are skipped whatever their type; rows of other types are
        // ignored.
        if (!hasLogin) {
            continue;
        }
        if (type == BootRow) {
            closeBoot();
            events.push_back({core::BootEvent::Kind::Boot, login, {}});
            hasShutdown = hasLogout;
            shutdownUs = logout;
        } else if (type == UserRow) {
            events.push_back({core::BootEvent::Kind::Login, login, user});
            if (hasLogout) {
                events.push_back({core::BootEvent::Kind::Other, logout, {}});
            }
        }
    }
    // Anything but SQLITE_DONE after the last row is a read error, not the end of the data.
    if (step != SQLITE_DONE) {
        throw BootSourceError(file + ": cannot read: " + sqlite3_errmsg(db.get()));
    }
    closeBoot();
    const bool thisMachine = IsSystemFile(file, SystemWtmpdbFile);
    return HistoryOf(core::BootsOfRecords(events, nowUs,
                                          [&](const std::string& user) {
                                              return IsPersonAccount(user, thisMachine);
                                          }),
                     file);
}

} // namespace horavex::platform
