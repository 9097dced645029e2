// Reading what is left of a damaged store, for an export that rescues it.

#include "Registry.h"
#include "RegistryName.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace horavex::platform {

namespace {

struct KeyRow {
    std::int64_t parent = 0;
    std::string name;
};
struct ValueRow {
    std::int64_t key = 0;
    std::string name;
    RegValue value;
};
using KeyRows = std::map<std::int64_t, KeyRow>;     // by key id
using ValueRows = std::map<std::int64_t, ValueRow>; // by value id
using Ids = std::vector<std::int64_t>;

std::string textColumn(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text != nullptr ? text : "";
}

// Reads the rows of `table` from its first row on and, when that stops at a damaged row, from
// its last row back, each way until the first row that cannot be read: what lies between two
// damaged places is lost. A row read both ways is taken twice (the same id: the same entry).
// True when the table is damaged.
bool scanTable(sqlite3* db, const char* table, const char* columns,
               const std::function<void(sqlite3_stmt*)>& take) {
    bool damaged = false;
    for (const char* order : {"ASC", "DESC"}) {
        const std::string sql =
            std::string("SELECT ") + columns + " FROM " + table + " ORDER BY rowid " + order;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            damaged = true;
            sqlite3_finalize(stmt);
            continue;
        }
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            take(stmt);
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) {
            damaged = true;
        } else if (order[0] == 'A') {
            return false; // read whole from the first row on
        }
    }
    return damaged;
}

void noteDamage(bool damaged, const char* what, std::vector<std::string>& skipped) {
    if (damaged) {
        skipped.push_back(std::string("the ") + what +
                          " table is damaged: rows between the readable ends skipped");
    }
}

KeyRows readKeyRows(sqlite3* db, std::vector<std::string>& skipped) {
    KeyRows keys;
    noteDamage(scanTable(db, "keys", "id, parent, name",
                         [&](sqlite3_stmt* stmt) {
                             keys[sqlite3_column_int64(stmt, 0)] = {sqlite3_column_int64(stmt, 1),
                                                                    textColumn(stmt, 2)};
                         }),
               "key", skipped);
    return keys;
}

ValueRows readValueRows(sqlite3* db, std::vector<std::string>& skipped) {
    ValueRows values;
    noteDamage(scanTable(db, "vals", "id, key, name, type, data",
                         [&](sqlite3_stmt* stmt) {
                             const auto* data =
                                 static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, 4));
                             const int size = sqlite3_column_bytes(stmt, 4);
                             values[sqlite3_column_int64(stmt, 0)] = {
                                 sqlite3_column_int64(stmt, 1), textColumn(stmt, 2),
                                 RegValue{static_cast<std::uint32_t>(sqlite3_column_int64(stmt, 3)),
                                          data != nullptr
                                              ? std::vector<std::uint8_t>(data, data + size)
                                              : std::vector<std::uint8_t>()}};
                         }),
               "value", skipped);
    return values;
}

// Walks the keys from the root (id 0) depth first, subkeys sorted case-insensitively like
// forEachKey, appending each key reached with its values to `out`. Returns the ids reached: a
// key whose parent row was lost is not among them.
std::set<std::int64_t> walkKeyTree(const KeyRows& keys, const ValueRows& values,
                                   std::vector<Registry::KeyContents>& out) {
    std::map<std::int64_t, Ids> children;
    for (const auto& [id, row] : keys) {
        children[row.parent].push_back(id);
    }
    for (auto& [parent, ids] : children) {
        std::sort(ids.begin(), ids.end(), [&](std::int64_t a, std::int64_t b) {
            return FoldName(keys.at(a).name) < FoldName(keys.at(b).name);
        });
    }
    std::map<std::int64_t, Ids> valuesOf;
    for (const auto& [id, row] : values) {
        valuesOf[row.key].push_back(id);
    }
    std::set<std::int64_t> reached;
    std::vector<std::pair<std::int64_t, std::string>> pending;
    // Pushed last first, so the first subkey is taken first.
    auto push = [&](std::int64_t parent, const std::string& prefix) {
        const auto found = children.find(parent);
        if (found == children.end()) {
            return;
        }
        for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) {
            pending.emplace_back(*it, prefix + keys.at(*it).name);
        }
    };
    push(0, "");
    while (!pending.empty()) {
        auto [id, path] = std::move(pending.back());
        pending.pop_back();
        if (!reached.insert(id).second) {
            continue;
        }
        Registry::KeyContents contents{path, {}};
        if (const auto own = valuesOf.find(id); own != valuesOf.end()) {
            for (std::int64_t v : own->second) {
                contents.values.emplace_back(values.at(v).name, values.at(v).value);
            }
        }
        out.push_back(std::move(contents));
        push(id, path + "\\");
    }
    return reached;
}

// A line for each key and value the walk could not reach. A value of a key that is stored but
// unreached is counted with its key.
void noteUnreached(const KeyRows& keys, const ValueRows& values,
                   const std::set<std::int64_t>& reached, std::vector<std::string>& skipped) {
    for (const auto& [id, row] : keys) {
        if (reached.count(id) == 0) {
            skipped.push_back("key \"" + row.name + "\" (id " + std::to_string(id) +
                              "): its parent key could not be read");
        }
    }
    for (const auto& [id, row] : values) {
        if (reached.count(row.key) == 0 && keys.count(row.key) == 0) {
            skipped.push_back("value \"" + row.name + "\" (id " + std::to_string(id) +
                              "): its key could not be read");
        }
    }
}

} // namespace

Registry::Salvage Registry::salvage() const {
    Salvage result;
    if (empty_) {
        return result;
    }
    const KeyRows keys = readKeyRows(db_, result.skipped);
    const ValueRows values = readValueRows(db_, result.skipped);
    const std::set<std::int64_t> reached = walkKeyTree(keys, values, result.keys);
    noteUnreached(keys, values, reached, result.skipped);
    return result;
}

} // namespace horavex::platform
