// Key and value operations of Registry: key paths, lookups, reads, writes and the tree walk.

#include "Registry.h"
#include "RegistryInternal.h"
#include "RegistryName.h"

#include <sqlite3.h>

#include <iterator>
#include <utility>

namespace horavex::platform {

namespace {

// Reads one key's parent and stored name; forEachKey follows it upward to rebuild a key's path as
// stored.
constexpr const char* KeyNameSql = "SELECT parent, name FROM keys WHERE id = ?1";
constexpr const char* SubkeyIdsSql =
    "SELECT id, name FROM keys WHERE parent = ?1 ORDER BY name COLLATE NOCASE";
// Id order is the order values were first written, since an update through WriteValueSql keeps the
// existing row.
constexpr const char* KeyValuesSql = "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id";
constexpr const char* FindKeySql = "SELECT id FROM keys WHERE parent = ?1 AND name = ?2";
constexpr const char* InsertKeySql = "INSERT INTO keys(parent, name) VALUES(?1, ?2)";
constexpr const char* SubkeysSql =
    "SELECT name FROM keys WHERE parent = ?1 ORDER BY name COLLATE NOCASE";
constexpr const char* ReadValueSql = "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2";
// Upsert: a new (key, name) pair inserts a row, an existing one has its type and data replaced;
// SQLite needs a unique index on (key, name) for this conflict target.
constexpr const char* WriteValueSql =
    "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4)"
    " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data";
constexpr const char* DeleteValueSql = "DELETE FROM vals WHERE key = ?1 AND name = ?2";
constexpr const char* ValueNamesSql = "SELECT name FROM vals WHERE key = ?1 ORDER BY id";
// Walks the key and each descendant through parent links and deletes their values.
constexpr const char* DeleteTreeValuesSql =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
    " SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
    " DELETE FROM vals WHERE key IN tree";
constexpr const char* DeleteTreeKeysSql =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
    " SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
    " DELETE FROM keys WHERE id IN tree";

// Any byte below 0x20 or DEL counts; bytes of 0x80 and above pass, so UTF-8 names are accepted.
bool hasControlCharacter(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::string> Registry::split(const std::string& key) const {
    std::size_t begin = key.find_first_not_of('\\');
    std::size_t end = key.find_last_not_of('\\');
    std::vector<std::string> parts;
    if (begin == std::string::npos) {
        return parts;
    }
    std::string trimmed = key.substr(begin, end - begin + 1);
    std::size_t pos = 0;
    while (true) {
        std::size_t next = trimmed.find('\\', pos);
        std::string part = trimmed.substr(pos, next == std::string::npos ? next : next - pos);
        // Only an inner pair of backslashes, as in A\\B, yields an empty part, since the ends were
        // trimmed above.
        if (part.empty()) {
            fail(path_ + ": bad key name \"" + key + "\": two backslashes in a row");
        }
        if (hasControlCharacter(part)) {
            fail(path_ + ": bad key name \"" + key + "\": it holds a control character");
        }
        parts.push_back(std::move(part));
        if (next == std::string::npos) {
            break;
        }
        pos = next + 1;
    }
    return parts;
}

void Registry::checkValueName(const std::string& name) const {
    if (hasControlCharacter(name)) {
        fail(path_ + ": bad value name \"" + name + "\": it holds a control character");
    }
}

namespace {

// Names compare case-insensitively for ASCII letters only, as the store's collation does.
std::string pathKey(const std::vector<std::string>& parts) {
    // Each part is prefixed with a backslash, so the root maps to the empty string.
    std::string key;
    for (const auto& part : parts) {
        key += '\\';
        key += FoldName(part);
    }
    return key;
}

} // namespace

// Looks each part up under the previous part's id, starting from the root's 0; only paths found go
// into keyIds_, so a missing key is queried again next time.
std::optional<std::int64_t> Registry::findKey(const std::vector<std::string>& parts) const {
    const std::string key = pathKey(parts);
    if (auto known = keyIds_.find(key); known != keyIds_.end()) {
        return known->second;
    }
    std::int64_t id = 0;
    for (const auto& part : parts) {
        Statement stmt(*this, FindKeySql, "cannot read");
        stmt.bind(1, id);
        stmt.bind(2, part);
        if (!stmt.step()) {
            return std::nullopt;
        }
        id = stmt.integer(0);
    }
    keyIds_.emplace(key, id);
    return id;
}

// Like findKey, but a missing part is inserted under the one before, so afterwards the whole path
// exists and its last id is cached.
std::int64_t Registry::makeKey(const std::vector<std::string>& parts) {
    const std::string key = pathKey(parts);
    if (auto known = keyIds_.find(key); known != keyIds_.end()) {
        return known->second;
    }
    std::int64_t id = 0;
    for (const auto& part : parts) {
        std::optional<std::int64_t> found;
        {
            // The find statement lives in its own block so it is destroyed before the insert
            // statement is prepared on the same connection.
            Statement stmt(*this, FindKeySql, "cannot read");
            stmt.bind(1, id);
            stmt.bind(2, part);
            if (stmt.step()) {
                found = stmt.integer(0);
            }
        }
        if (found) {
            id = *found;
            continue;
        }
        Statement insert(*this, InsertKeySql, "cannot write");
        insert.bind(1, id);
        insert.bind(2, part);
        insert.step();
        // The new row's id becomes the parent of the next part: creating Software\Vendor when only
        // Software (id 5) exists inserts (5, Vendor) and continues with the new id.
        id = sqlite3_last_insert_rowid(db_);
    }
    keyIds_.emplace(key, id);
    return id;
}

void Registry::createKey(const std::string& key) {
    auto parts = split(key);
    run(true, [&] { makeKey(parts); });
}

// The root always exists; with empty_ set no query runs and only the root is reported.
bool Registry::keyExists(const std::string& key) const {
    auto parts = split(key);
    if (empty_) {
        return parts.empty();
    }
    bool exists = false;
    run(false, [&] { exists = findKey(parts).has_value(); });
    return exists;
}

// Deleting a key that is not there does nothing; the root is refused through fail before run.
void Registry::deleteKey(const std::string& key) {
    auto parts = split(key);
    if (parts.empty()) {
        fail(path_ + ": the root key cannot be deleted");
    }
    run(true, [&] {
        auto id = findKey(parts);
        if (!id) {
            return;
        }
        // Every cached path is dropped, not just this one, because cached descendants would keep
        // ids of deleted rows.
        keyIds_.clear(); // the subkeys go too
        // Values first, then keys: both statements walk the tree through keys, so deleting the
        // keys first would leave the descendants' values behind.
        for (const char* sql : {DeleteTreeValuesSql, DeleteTreeKeysSql}) {
            Statement stmt(*this, sql, "cannot write");
            stmt.bind(1, *id);
            stmt.step();
        }
    });
}

std::optional<RegValue> Registry::readValue(const std::string& key, const std::string& name) const {
    auto parts = split(key);
    std::optional<RegValue> value;
    // The root holds no values, since writeValue refuses it, so nothing is read for it; nor is
    // anything read with empty_ set.
    if (parts.empty() || empty_) {
        return value;
    }
    run(false, [&] {
        auto id = findKey(parts);
        if (!id) {
            return;
        }
        Statement stmt(*this, ReadValueSql, "cannot read");
        stmt.bind(1, *id);
        stmt.bind(2, name);
        if (stmt.step()) {
            value = RegValue{static_cast<std::uint32_t>(stmt.integer(0)), stmt.blob(1)};
        }
    });
    return value;
}

// Creates any missing keys of the path, then inserts or replaces the value; the path and the value
// name are both checked before run starts.
void Registry::writeValue(const std::string& key, const std::string& name, const RegValue& value) {
    auto parts = split(key);
    if (parts.empty()) {
        fail(path_ + ": cannot write value \"" + name +
             "\": values belong in a key below HKEY_LOCAL_MACHINE");
    }
    checkValueName(name);
    run(true, [&] {
        std::int64_t id = makeKey(parts);
        Statement stmt(*this, WriteValueSql, "cannot write");
        stmt.bind(1, id);
        stmt.bind(2, name);
        stmt.bind(3, static_cast<std::int64_t>(value.type));
        stmt.bindBlob(4, value.data);
        stmt.step();
    });
}

void Registry::deleteValue(const std::string& key, const std::string& name) {
    auto parts = split(key);
    if (parts.empty()) {
        return;
    }
    run(true, [&] {
        auto id = findKey(parts);
        if (!id) {
            return;
        }
        Statement stmt(*this, DeleteValueSql, "cannot write");
        stmt.bind(1, *id);
        stmt.bind(2, name);
        stmt.step();
    });
}

std::vector<std::string> Registry::valueNames(const std::string& key) const {
    auto parts = split(key);
    std::vector<std::string> names;
    if (parts.empty() || empty_) {
        return names;
    }
    run(false, [&] {
        auto id = findKey(parts);
        if (!id) {
            return;
        }
        Statement stmt(*this, ValueNamesSql, "cannot read");
        stmt.bind(1, *id);
        while (stmt.step()) {
            names.push_back(stmt.text(0));
        }
    });
    return names;
}

// Unlike valueNames, the root is allowed: its parts are empty, findKey gives 0 and the top-level
// keys are listed in SubkeysSql's order.
std::vector<std::string> Registry::subkeyNames(const std::string& key) const {
    auto parts = split(key);
    std::vector<std::string> names;
    if (empty_) {
        return names;
    }
    run(false, [&] {
        auto id = findKey(parts);
        if (!id) {
            return;
        }
        Statement stmt(*this, SubkeysSql, "cannot read");
        stmt.bind(1, *id);
        while (stmt.step()) {
            names.push_back(stmt.text(0));
        }
    });
    return names;
}

// Visits the key and all its descendants depth first, parents before children and siblings in
// NOCASE order, handing visit each key's stored path and values; returns whether the key exists.
// For the root only its descendants are visited, not the root itself.
bool Registry::forEachKey(const std::string& key,
                          const std::function<void(const KeyContents&)>& visit) const {
    auto parts = split(key);
    // With empty_ set there is nothing to visit, and only the root counts as found.
    if (empty_) {
        return parts.empty();
    }
    bool found = false;
    run(false, [&] {
        auto id = findKey(parts);
        if (!id) {
            return;
        }
        found = true;
        // Keys still to visit, the next one last; each with its stored path.
        std::vector<std::pair<std::int64_t, std::string>> pending;
        // Lists a parent's subkeys in sorted order and pushes them reversed, so the first name
        // ends on top: subkeys A, B, C are pushed C, B, A and A is visited next.
        auto pushSubkeys = [&](std::int64_t parent, const std::string& path) {
            std::vector<std::pair<std::int64_t, std::string>> subkeys;
            Statement stmt(*this, SubkeyIdsSql, "cannot read");
            stmt.bind(1, parent);
            while (stmt.step()) {
                // Children of the root get their bare name; others get the parent's path, a
                // backslash and the name.
                subkeys.emplace_back(stmt.integer(0),
                                     path.empty() ? stmt.text(1) : path + "\\" + stmt.text(1));
            }
            pending.insert(pending.end(), std::make_move_iterator(subkeys.rbegin()),
                           std::make_move_iterator(subkeys.rend()));
        };
        if (parts.empty()) {
            pushSubkeys(0, {});
        } else {
            // The key's path as stored, read upwards from the key itself.
            std::vector<std::string> names;
            // Follows parent links from the key up to the root's 0, collecting names from the key
            // upward; they are reversed below.
            for (std::int64_t at = *id; at != 0;) {
                Statement stmt(*this, KeyNameSql, "cannot read");
                stmt.bind(1, at);
                if (!stmt.step()) {
                    fail(path_ + ": cannot read: the registry file is damaged");
                }
                at = stmt.integer(0);
                names.push_back(stmt.text(1));
            }
            std::string path;
            for (auto name = names.rbegin(); name != names.rend(); ++name) {
                path += (path.empty() ? "" : "\\") + *name;
            }
            // The start key is visited under its stored spelling, not the spelling the caller
            // passed.
            pending.emplace_back(*id, std::move(path));
        }
        while (!pending.empty()) {
            auto [at, path] = std::move(pending.back());
            pending.pop_back();
            KeyContents contents{std::move(path), {}};
            {
                Statement stmt(*this, KeyValuesSql, "cannot read");
                stmt.bind(1, at);
                while (stmt.step()) {
                    contents.values.emplace_back(
                        stmt.text(0),
                        RegValue{static_cast<std::uint32_t>(stmt.integer(1)), stmt.blob(2)});
                }
            }
            visit(contents);
            pushSubkeys(at, contents.path);
        }
    });
    return found;
}

} // namespace horavex::platform
