#pragma once

#include "RegValue.h"
#include "RegistryError.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace horavex::platform {

// A typed key/value store shaped like the system registry, kept in one SQLite file.
//
// Keys are paths below HKEY_LOCAL_MACHINE written with backslashes ("Software\Horavex\Logz").
// Leading and trailing backslashes are ignored; an empty part ("A\\B") or a control character
// in a name is refused. The empty path is the root: it always exists, holds no values and cannot
// be deleted. Key and value names compare case-insensitively (ASCII) and keep the case they
// were created with. Every operation is one durable transaction, unless it runs inside
// transaction(), whose body then commits or rolls back as a whole. All failures throw
// RegistryError, whose text names the file; a file that is not a registry database is never
// overwritten.
class Registry {
public:
    enum class Mode {
        ReadWrite, // the file is created when missing
        // Never writes, never creates: a read-only file or folder, or a store another process
        // is writing, can still be read. When the folder cannot be written, the file is read as
        // it lies on disk (SQLite's immutable mode). A file without a store in it (0 bytes) reads
        // as an empty store.
        ReadOnly,
    };

    // Opens the store at `path`, creating the file (and, for the default location, its folder)
    // when missing.
    explicit Registry(std::string path, Mode mode = Mode::ReadWrite);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // $XDG_DATA_HOME/horavex/registry.db, or ~/.local/share/horavex/registry.db. The folder is
    // created with mode 0700 when missing, unless createFolder is false (for commands that only
    // read and must leave no trace).
    static std::string defaultPath(bool createFolder = true);

    const std::string& path() const { return path_; }

    // How long an operation waits for another program's lock before it fails with
    // RegistryBusy (5 s unless set); returns the wait it replaces.
    int setLockWait(int milliseconds);

    // A number that changes whenever another connection (another process, or another Registry
    // on the same file) commits a change; this object's own writes leave it as it is.
    std::int64_t dataVersion() const;

    // Creates the key and its missing parents.
    void createKey(const std::string& key);
    bool keyExists(const std::string& key) const;
    // Deletes the key with its values and subkeys; a missing key is no error.
    void deleteKey(const std::string& key);

    // The value, or nothing when the key or value is missing.
    std::optional<RegValue> readValue(const std::string& key, const std::string& name) const;
    // Creates the key when missing, then writes (or replaces) the value.
    void writeValue(const std::string& key, const std::string& name, const RegValue& value);
    // Deletes the value; a missing value or key is no error.
    void deleteValue(const std::string& key, const std::string& name);

    // Value names of a key in the order they were first written; empty for a missing key.
    std::vector<std::string> valueNames(const std::string& key) const;
    // Names of the direct subkeys, sorted case-insensitively; empty for a missing key.
    std::vector<std::string> subkeyNames(const std::string& key) const;

    // One key met by forEachKey: its path as stored (the case it was created with) and its
    // values in the order they were first written.
    struct KeyContents {
        std::string path;
        std::vector<std::pair<std::string, RegValue>> values;
    };
    // Visits `key` (the root when empty; the root itself is not visited) and all its subkeys,
    // depth first, subkeys sorted case-insensitively, each key read once by its id: the work
    // grows with the number of keys, not with their depth. Without a key, false.
    bool forEachKey(const std::string& key,
                    const std::function<void(const KeyContents&)>& visit) const;

    // What could be read from a damaged store: every key whose path is still whole, with the
    // values that could be read, and a line for each part that was skipped.
    struct Salvage {
        std::vector<KeyContents> keys; // depth first, like forEachKey
        std::vector<std::string> skipped;
    };
    Salvage salvage() const;
    // False when SQLite's quick check finds the file damaged (or cannot even run it).
    bool intact() const;

    // Gives back what the connection keeps between operations: its prepared statements and its
    // cache of the file's pages (the next operation prepares and reads again). For a program
    // about to wait a long while. Does nothing inside transaction() or reading(); returns
    // whether it released.
    bool releaseMemory();

    // Runs `body` as one transaction: all its operations land together or none does. An
    // exception from `body` rolls back and propagates. Nested calls join the outer one.
    void transaction(const std::function<void()>& body);
    // Runs `body`, a series of reads, against one snapshot of the store (one read transaction
    // instead of one per value). Nested calls join the outer one.
    void reading(const std::function<void()>& body) const;

private:
    class Statement;

    void open();
    void initialise();
    void closeDb() noexcept;
    // Runs `body` in a transaction of its own, or inside the one already open.
    void run(bool write, const std::function<void()>& body) const;
    sqlite3_stmt* prepare(const char* sql) const;
    void exec(const char* sql, const char* action) const;
    [[noreturn]] void fail(const char* action, int rc) const;
    [[noreturn]] void fail(const std::string& message) const;

    std::vector<std::string> split(const std::string& key) const;
    std::optional<std::int64_t> findKey(const std::vector<std::string>& parts) const;
    std::int64_t makeKey(const std::vector<std::string>& parts);
    void checkValueName(const std::string& name) const;

    std::string path_;
    Mode mode_ = Mode::ReadWrite;
    bool empty_ = false; // a read-only file that holds no store yet
    sqlite3* db_ = nullptr;
    mutable int depth_ = 0;
    int lockWaitMs_;
    // Key ids found or made inside the running transaction, by lower-cased path. Valid only
    // until that transaction ends: another program may delete keys between two transactions.
    mutable std::unordered_map<std::string, std::int64_t> keyIds_;
    // Prepared statements, keyed by the address of their SQL text (constants in Registry*.cpp).
    mutable std::vector<std::pair<const char*, sqlite3_stmt*>> statements_;
};

} // namespace horavex::platform
