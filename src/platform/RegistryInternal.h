#pragma once

// Shared between the Registry source files; not part of the public interface.

#include "Registry.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace horavex::platform {

// A cached statement, reset and cleared when the scope ends so it can be used again.
class Registry::Statement {
public:
    Statement(const Registry& registry, const char* sql, const char* action)
        : registry_(registry), stmt_(registry.prepare(sql)), action_(action) {}
    ~Statement() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, std::int64_t number) { check(sqlite3_bind_int64(stmt_, index, number)); }
    void bind(int index, const std::string& text) {
        check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
    }
    void bindBlob(int index, const std::vector<std::uint8_t>& bytes) {
        // A null pointer would bind NULL; an empty blob needs a real pointer.
        static const std::uint8_t none = 0;
        const void* data = bytes.empty() ? &none : bytes.data();
        check(sqlite3_bind_blob(stmt_, index, data, static_cast<int>(bytes.size()),
                                SQLITE_TRANSIENT));
    }

    // True while there is a row to read.
    bool step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc == SQLITE_DONE) {
            return false;
        }
        registry_.fail(action_, rc);
    }

    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string text(int column) const {
        auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        int size = sqlite3_column_bytes(stmt_, column);
        return data == nullptr ? std::string() : std::string(data, static_cast<std::size_t>(size));
    }
    std::vector<std::uint8_t> blob(int column) const {
        auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
        int size = sqlite3_column_bytes(stmt_, column);
        return data == nullptr ? std::vector<std::uint8_t>()
                               : std::vector<std::uint8_t>(data, data + size);
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) {
            registry_.fail(action_, rc);
        }
    }

    const Registry& registry_;
    sqlite3_stmt* stmt_;
    const char* action_;
};

} // namespace horavex::platform
