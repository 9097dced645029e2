/*
 * Opens or creates the SQLite file behind Registry, makes sure it is this program's store, and
 * supplies the transaction, statement-cache and error handling that store operations run on.
 * open() reads the marker, schema version and object count before anything writes. It refuses
 * foreign or newer files, and calls initialise() only for a brand-new file in write mode. Every
 * failure goes through fail(), which turns SQLite codes into RegistryError or RegistryBusy. run()
 * nests: the outermost call owns BEGIN and COMMIT, and inner write calls become savepoints.
 */
#include "Registry.h"
#include "RegistryInternal.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

namespace horavex::platform {

namespace {

// Marks a file as ours ("HRVX"), so a database of another program is never taken over.
constexpr int ApplicationId = 0x48525658;
// Kept as user_version; a file carrying a higher number is refused as made by a newer version.
constexpr int SchemaVersion = 1;
constexpr int BusyTimeoutMs = 5000;

// The root key (the empty path) has id 0 and no row; top-level keys have parent 0.
constexpr const char* SchemaSql[] = {
    "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name))",
    "CREATE TABLE vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL,"
    " UNIQUE(key, name))",
};

// IMMEDIATE takes the write lock at BEGIN, so any wait for another writer happens there, under the
// busy timeout, before the body has read anything.
constexpr const char* BeginWriteSql = "BEGIN IMMEDIATE";
constexpr const char* BeginReadSql = "BEGIN";
constexpr const char* CommitSql = "COMMIT";
constexpr const char* RollbackSql = "ROLLBACK";
constexpr const char* SavepointSql = "SAVEPOINT horavex";
constexpr const char* ReleaseSql = "RELEASE horavex";
constexpr const char* RollbackToSql = "ROLLBACK TO horavex";

constexpr const char* DataVersionSql = "PRAGMA data_version";

std::string systemError(int err) {
    return std::generic_category().message(err);
}

// Makes `folder` and its missing parents; the ones made here get mode 0700.
void makeFolders(const std::string& folder) {
    // Each pass takes the prefix up to the next slash after the first byte: for "/a/b" the parts
    // are "/a" and then "/a/b" (find gives npos and substr takes all), so "/" itself is never
    // made.
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = folder.find('/', pos + 1);
        std::string part = folder.substr(0, pos);
        if (part.empty()) {
            continue;
        }
        if (::mkdir(part.c_str(), 0700) == 0) {
            // The umask may have taken rights away; this folder is ours alone.
            ::chmod(part.c_str(), 0700);
        } else if (errno != EEXIST) {
            throw RegistryError(part + ": cannot create the folder: " + systemError(errno));
        } else {
            struct stat st {};
            if (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                throw RegistryError(part + ": cannot create the folder: it is not a folder");
            }
        }
    }
}

// A path for a "file:" URI: every byte but the plainest percent-encoded.
std::string uriPath(const std::string& path) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Percent-encoding keeps '?', '#' and '%' in a file name from being read as URI syntax: a
    // space becomes "%20".
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '/' || c == '.' || c == '_' || c == '-') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xf];
        }
    }
    return out;
}

// True when files can be made in the folder that holds `path`.
bool folderWritable(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // For "registry.db" the folder is ".", for "/registry.db" it is "/", and for "/a/b.db" it is
    // "/a".
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct statvfs fs {};
    // A read-only mount counts as not writable whatever the folder's permissions; when statvfs
    // fails, access() alone decides.
    if (::statvfs(folder.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0) {
        return false;
    }
    return ::access(folder.c_str(), W_OK) == 0;
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    throw RegistryError("cannot find the home folder: HOME is not set");
}

} // namespace

Registry::Registry(std::string path, Mode mode)
    : path_(std::move(path)), mode_(mode), lockWaitMs_(BusyTimeoutMs) {
    if (path_.empty()) {
        throw RegistryError("the registry file name is empty");
    }
    // The destructor does not run when a constructor throws, so the connection and statements
    // open() made before failing are released here.
    try {
        open();
    } catch (...) {
        closeDb();
        throw;
    }
}

Registry::~Registry() {
    closeDb();
}

void Registry::closeDb() noexcept {
    for (auto& [sql, stmt] : statements_) {
        sqlite3_finalize(stmt);
    }
    statements_.clear();
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void Registry::open() {
    int rc = SQLITE_OK;
    if (mode_ == Mode::ReadOnly) {
        std::string uri = "file:" + uriPath(path_) + "?mode=ro";
        if (!folderWritable(path_)) {
            // Nothing can be writing a store whose folder takes no files (no journal, no
            // write-ahead log): read the file as it is, without the lock files SQLite would make.
            uri += "&immutable=1";
        }
        rc = sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    } else {
        rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    }
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 leaves the handle null only when it could not allocate one; otherwise
        // the handle carries the error and is closed by the constructor's cleanup.
        if (db_ == nullptr) {
            fail(path_ + ": cannot open: out of memory");
        }
        fail("cannot open", rc);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, lockWaitMs_);

    // Read the marker before anything could write: a foreign file must stay as it is.
    std::int64_t applicationId = 0;
    std::int64_t version = 0;
    std::int64_t objects = 0;
    {
        Statement stmt(*this, "PRAGMA application_id", "cannot open");
        stmt.step();
        applicationId = stmt.integer(0);
    }
    {
        Statement stmt(*this, "PRAGMA user_version", "cannot open");
        stmt.step();
        version = stmt.integer(0);
    }
    {
        Statement stmt(*this, "SELECT count(*) FROM sqlite_master", "cannot open");
        stmt.step();
        objects = stmt.integer(0);
    }
    // A brand-new or 0-byte file has all three at zero; anything else must carry this program's
    // marker. For example, a database with tables but application_id 0 is refused.
    bool fresh = applicationId == 0 && version == 0 && objects == 0;
    if (!fresh && applicationId != ApplicationId) {
        fail(path_ + ": cannot open: the file is a database of another program, not a "
                     "Horavex registry");
    }
    if (!fresh && version > SchemaVersion) {
        fail(path_ + ": cannot open: the registry was made by a newer version of Horavex");
    }
    if (mode_ == Mode::ReadOnly) {
        empty_ = fresh;
        return;
    }
    // Opened read-write, SQLite can still fall back to read-only when the file's permissions
    // forbid writing; that is refused now rather than at the first write.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        fail(path_ + ": cannot open: the file is read-only");
    }

    exec("PRAGMA synchronous = FULL", "cannot open");
    if (fresh) {
        initialise();
    }
}

void Registry::initialise() {
    // The write-ahead log lets readers (the command-line tool) work while the program writes.
    {
        Statement stmt(*this, "PRAGMA journal_mode = WAL", "cannot create the registry");
        stmt.step();
    }
    // The write lock from BEGIN IMMEDIATE serialises two processes setting up the same file; the
    // later one sees the tables and writes nothing.
    run(true, [&] {
        // Another process may have set the file up in the meantime.
        Statement count(*this, "SELECT count(*) FROM sqlite_master", "cannot create the registry");
        count.step();
        if (count.integer(0) != 0) {
            return;
        }
        for (const char* sql : SchemaSql) {
            exec(sql, "cannot create the registry");
        }
        exec("PRAGMA application_id = 1213355608", "cannot create the registry");
        exec("PRAGMA user_version = 1", "cannot create the registry");
    });
    static_assert(ApplicationId == 1213355608 && SchemaVersion == 1);
}

std::string Registry::defaultPath(bool createFolder) {
    std::string base;
    const char* data = std::getenv("XDG_DATA_HOME");
    // Relative values are invalid and must be ignored.
    if (data != nullptr && data[0] == '/') {
        base = data;
    } else {
        base = homeFolder() + "/.local/share";
    }
    // Trailing slashes are cut, but a lone "/" is kept: "/data//" becomes "/data", giving
    // "/data/horavex/registry.db".
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    std::string folder = base + "/horavex";
    if (createFolder) {
        makeFolders(folder);
    }
    return folder + "/registry.db";
}

sqlite3_stmt* Registry::prepare(const char* sql) const {
    // Looked up by pointer, not by text: the same SQL in another buffer gets a statement of its
    // own, so callers pass string constants.
    for (auto& [text, stmt] : statements_) {
        if (text == sql) {
            return stmt;
        }
    }
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        fail("cannot read", rc);
    }
    statements_.emplace_back(sql, stmt);
    return stmt;
}

void Registry::exec(const char* sql, const char* action) const {
    Statement stmt(*this, sql, action);
    while (stmt.step()) {
    }
}

void Registry::fail(const std::string& message) const {
    throw RegistryError(message);
}

void Registry::fail(const char* action, int rc) const {
    std::string reason;
    int err = db_ != nullptr ? sqlite3_system_errno(db_) : 0;
    // Extended codes are masked to their primary code: SQLITE_IOERR_WRITE lands in the
    // SQLITE_IOERR case.
    switch (rc & 0xff) {
    case SQLITE_FULL:
        reason = "the disk is full";
        break;
    case SQLITE_READONLY:
        reason = "the file or its folder is read-only";
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        reason = "the registry is locked by another program";
        break;
    case SQLITE_NOTADB:
        reason = "the file is not a Horavex registry (not a database)";
        break;
    case SQLITE_CORRUPT:
        reason = "the registry file is damaged";
        break;
    case SQLITE_CANTOPEN:
        reason = "cannot open the file";
        if (err != 0) {
            reason += ": " + systemError(err);
        }
        break;
    case SQLITE_IOERR:
        if (err == ENOSPC || err == EDQUOT) {
            reason = "the disk is full";
        } else {
            reason = "input/output error";
            if (err != 0) {
                reason += ": " + systemError(err);
            }
        }
        break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        reason = "permission denied";
        break;
    case SQLITE_NOMEM:
        reason = "out of memory";
        break;
    case SQLITE_TOOBIG:
        reason = "the value is too large";
        break;
    default:
        reason = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        break;
    }
    // Lock failures get their own exception type, so a caller can retry them apart from other
    // errors.
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
        throw RegistryBusy(path_ + ": " + action + ": " + reason);
    }
    throw RegistryError(path_ + ": " + action + ": " + reason);
}

int Registry::setLockWait(int milliseconds) {
    const int previous = lockWaitMs_;
    lockWaitMs_ = milliseconds;
    if (db_ != nullptr) {
        sqlite3_busy_timeout(db_, milliseconds);
    }
    return previous;
}

void Registry::run(bool write, const std::function<void()>& body) const {
    // Only the outermost call opens and commits; depth_ tells nested calls to join the transaction
    // already open.
    if (depth_ == 0) {
        exec(write ? BeginWriteSql : BeginReadSql, write ? "cannot write" : "cannot read");
        ++depth_;
        // Clears the key-id cache whenever the outermost transaction ends, by commit or by
        // exception, because keys may change before the next one.
        struct ForgetKeyIds {
            std::unordered_map<std::string, std::int64_t>& ids;
            ~ForgetKeyIds() { ids.clear(); }
        } forget{keyIds_};
        try {
            body();
            --depth_;
        } catch (...) {
            --depth_;
            // SQLite may already have rolled back on its own; ROLLBACK is sent only while a
            // transaction is still open, and its result is ignored so the first exception is the
            // one that propagates.
            if (sqlite3_get_autocommit(db_) == 0) {
                sqlite3_exec(db_, RollbackSql, nullptr, nullptr, nullptr);
            }
            throw;
        }
        try {
            exec(CommitSql, write ? "cannot write" : "cannot read");
        } catch (...) {
            if (sqlite3_get_autocommit(db_) == 0) {
                sqlite3_exec(db_, RollbackSql, nullptr, nullptr, nullptr);
            }
            throw;
        }
        return;
    }
    // SQLite ends the whole transaction on some errors (disk full, I/O); what follows must not
    // run on its own outside it.
    if (sqlite3_get_autocommit(db_) != 0) {
        fail(path_ + ": cannot write: the transaction was ended by an earlier error");
    }
    // A nested read needs nothing more: it already sees the outer transaction's snapshot.
    if (!write) {
        body();
        return;
    }
    // Inside a transaction, each operation is a savepoint, so a failed one leaves nothing
    // half done behind it.
    exec(SavepointSql, "cannot write");
    ++depth_;
    try {
        body();
        --depth_;
    } catch (...) {
        --depth_;
        keyIds_.clear(); // keys made by the undone operation are gone again
        if (sqlite3_get_autocommit(db_) == 0) {
            // ROLLBACK TO undoes the savepoint's work but keeps it on the stack; RELEASE then
            // removes it, leaving the outer transaction running.
            sqlite3_exec(db_, RollbackToSql, nullptr, nullptr, nullptr);
            sqlite3_exec(db_, ReleaseSql, nullptr, nullptr, nullptr);
        }
        throw;
    }
    exec(ReleaseSql, "cannot write");
}

std::int64_t Registry::dataVersion() const {
    Statement stmt(*this, DataVersionSql, "cannot read");
    stmt.step();
    return stmt.integer(0);
}

void Registry::transaction(const std::function<void()>& body) {
    run(true, body);
}

void Registry::reading(const std::function<void()>& body) const {
    run(false, body);
}

bool Registry::releaseMemory() {
    if (depth_ != 0 || db_ == nullptr) {
        return false; // a statement of the running operation may be stepping
    }
    for (auto& [sql, stmt] : statements_) {
        sqlite3_finalize(stmt);
    }
    statements_.clear();
    statements_.shrink_to_fit();
    // Frees the cache pages SQLite is not using; the next operation reads them from the file
    // again.
    sqlite3_db_release_memory(db_);
    return true;
}

bool Registry::intact() const {
    // A read-only file with no store in it has nothing to check and counts as intact.
    if (empty_) {
        return true;
    }
    sqlite3_stmt* stmt = nullptr;
    // Prepared directly rather than through the cache, so the check leaves no statement behind.
    // quick_check(1) stops after one problem, and its first row reads "ok" only for an undamaged
    // file.
    bool ok = sqlite3_prepare_v2(db_, "PRAGMA quick_check(1)", -1, &stmt, nullptr) == SQLITE_OK &&
              sqlite3_step(stmt) == SQLITE_ROW &&
              std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok") == 0;
    sqlite3_finalize(stmt);
    return ok;
}

} // namespace horavex::platform
