/*
 * Keeps each boot's logins as tab-separated, backslash-escaped records among a slot's values in
 * the log key. LoginRecordText and ParseLoginRecord turn a BootLogin into text and back through
 * AppendEscaped and SplitFields. ReadSlotLogins walks "Log N login 1", 2, ... through any lookup
 * callable: either the one-pass LogValues, or single registry reads inside one reading() call.
 * ReadStoredLogins groups the results by slot, and ReadBootLogins picks the slot whose boot id
 * matches; both sort by start. DeleteSlotLogins removes a slot's records by name inside a
 * transaction.
 */
#include "BootLogins.h"

#include "LogValues.h"
#include "RegistryKeys.h"
#include "SessionLogStore.h"
#include "platform/BootId.h"
#include "platform/Registry.h"

#include <algorithm>
#include <charconv>

namespace horavex::store {

namespace {

constexpr std::size_t FieldCount = 8;

// ASCII-only folding: bytes outside A-Z, UTF-8 bytes among them, compare as they are.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[i]) != Lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

// Doubling each backslash keeps the text reversible: a field holding a backslash then 't' becomes
// three characters, which SplitFields reads back as those two and not as a tab.
void AppendEscaped(std::string& out, std::string_view field) {
    for (const char c : field) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

// The fields of a record, unescaped; nothing when an escape is not one of ours.
std::optional<std::vector<std::string>> SplitFields(std::string_view text) {
    // Starts with one empty field and adds one per tab, so an empty text gives one empty field and
    // "a<tab>b" gives two.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\') {
            // A lone backslash at the end makes the whole record unreadable instead of being
            // dropped.
            if (++i == text.size()) {
                return std::nullopt;
            }
            switch (text[i]) {
            case '\\':
                fields.back() += '\\';
                break;
            case 't':
                fields.back() += '\t';
                break;
            case 'n':
                fields.back() += '\n';
                break;
            case 'r':
                fields.back() += '\r';
                break;
            default:
                return std::nullopt;
            }
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Accepts the text only when all of it is the number: "12x", a leading '+' or a value out of
// Number's range give nothing.
template <typename Number> std::optional<Number> ParseNumber(const std::string& text) {
    Number number{};
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, number);
    if (text.empty() || error != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return number;
}

// A stable sort keeps logins with equal fromUs in index order, which is the order they were first
// recorded.
void SortByStart(std::vector<BootLogin>& logins) {
    std::stable_sort(logins.begin(), logins.end(),
                     [](const BootLogin& a, const BootLogin& b) { return a.fromUs < b.fromUs; });
}

std::vector<BootLogin> LoginsOnly(const std::vector<SlotLogin>& read) {
    std::vector<BootLogin> logins;
    logins.reserve(read.size());
    for (const SlotLogin& one : read) {
        logins.push_back(one.login);
    }
    SortByStart(logins);
    return logins;
}

} // namespace

std::string LoginRecordValueName(int slot, int index) {
    return LoginValueName(slot) + " login " + std::to_string(index);
}

// After a case-insensitive prefix the rest must be digits, at most nine and without a leading
// zero. So "Log 3 login 01" and "Log 3 login UTC" are not records of slot 3, and the trailing
// space keeps "Log 31 login 1" out as well.
bool IsLoginRecordOf(std::string_view name, int slot) {
    const std::string prefix = LoginValueName(slot) + " login ";
    if (!StartsWithNoCase(name, prefix)) {
        return false;
    }
    const std::string_view number = name.substr(prefix.size());
    return !number.empty() && number.size() <= 9 && number[0] != '0' &&
           std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Numbers go in unescaped. The field order here is the order in which ParseLoginRecord reads the
// fields by position.
std::string LoginRecordText(const BootLogin& login) {
    std::string text;
    AppendEscaped(text, login.sessionId);
    text += '\t' + std::to_string(login.uid) + '\t';
    AppendEscaped(text, login.user);
    text += '\t' + std::to_string(login.fromUs) + '\t' + std::to_string(login.toUs) + '\t';
    AppendEscaped(text, login.tty);
    text += '\t';
    AppendEscaped(text, login.seat);
    text += '\t';
    AppendEscaped(text, login.remoteHost);
    return text;
}

std::optional<BootLogin> ParseLoginRecord(std::string_view text) {
    const auto fields = SplitFields(text);
    // Fields past the eighth pass this check and are ignored; an empty session id rejects the
    // record.
    if (!fields || fields->size() < FieldCount || (*fields)[0].empty()) {
        return std::nullopt;
    }
    const auto uid = ParseNumber<std::uint32_t>((*fields)[1]);
    const auto from = ParseNumber<std::int64_t>((*fields)[3]);
    const auto to = ParseNumber<std::int64_t>((*fields)[4]);
    if (!uid || !from || !to) {
        return std::nullopt;
    }
    BootLogin login;
    login.sessionId = (*fields)[0];
    login.uid = *uid;
    login.user = (*fields)[2];
    login.fromUs = *from;
    login.toUs = *to;
    login.tty = (*fields)[5];
    login.seat = (*fields)[6];
    login.remoteHost = (*fields)[7];
    return login;
}

namespace {

// A slot's login records, read through `lookup` (a value's name to the value) up to the first
// index without one.
template <class Lookup> std::vector<SlotLogin> ReadLoginRecords(const Lookup& lookup, int slot) {
    std::vector<SlotLogin> logins;
    // Stops at the first missing index, so records after a gap are never read; a record that does
    // not parse is skipped, and the next index is still tried.
    for (int index = 1;; ++index) {
        const auto value = lookup(LoginRecordValueName(slot, index));
        if (!value) {
            break;
        }
        const auto text = value->asString();
        if (auto login = text ? ParseLoginRecord(*text) : std::nullopt) {
            logins.push_back({index, std::move(*login)});
        }
    }
    return logins;
}

} // namespace

std::vector<SlotLogin> ReadSlotLogins(const LogValues& values, int slot) {
    return ReadLoginRecords(values, slot);
}

std::vector<SlotLogin> ReadSlotLogins(const platform::Registry& registry, int slot) {
    std::vector<SlotLogin> logins;
    registry.reading([&] {
        logins = ReadLoginRecords(
            [&](const std::string& name) { return registry.readValue(LogKey, name); }, slot);
    });
    return logins;
}

std::map<int, std::vector<BootLogin>> ReadStoredLogins(const platform::Registry& registry,
                                                       const std::vector<StoredSession>& sessions) {
    // One LogValues is built for all sessions, so each slot's records are looked up in memory
    // instead of by one store query apiece.
    return ReadStoredLogins(LogValues(registry), sessions);
}

std::map<int, std::vector<BootLogin>> ReadStoredLogins(const LogValues& values,
                                                       const std::vector<StoredSession>& sessions) {
    std::map<int, std::vector<BootLogin>> bySlot;
    for (const StoredSession& session : sessions) {
        std::vector<BootLogin> logins = LoginsOnly(ReadSlotLogins(values, session.slot));
        if (!logins.empty()) {
            bySlot.emplace(session.slot, std::move(logins));
        }
    }
    return bySlot;
}

std::optional<std::vector<BootLogin>> ReadBootLogins(const platform::Registry& registry,
                                                     const std::string& bootId,
                                                     std::uint16_t maxLogSize) {
    // Both ids are compared in BootIdText's form; an id whose form is empty returns nothing before
    // any read.
    const std::string wanted = platform::BootIdText(bootId);
    if (wanted.empty()) {
        return std::nullopt;
    }
    std::optional<std::vector<BootLogin>> logins;
    registry.reading([&] {
        for (const StoredSession& session : ReadStoredSessions(registry, maxLogSize)) {
            if (platform::BootIdText(session.bootId) == wanted) {
                // The first slot with a matching boot id decides, even when it has no logins: the
                // result is then an empty vector, not nothing.
                logins = LoginsOnly(ReadSlotLogins(registry, session.slot));
                return;
            }
        }
    });
    return logins;
}

void DeleteSlotLogins(platform::Registry& registry, int slot) {
    registry.transaction([&] {
        // Matching ignores case, so "LOG 2 LOGIN 5" is deleted too, while "Log 2 login UTC" stays
        // because its tail is no number.
        for (const std::string& name : registry.valueNames(LogKey)) {
            if (IsLoginRecordOf(name, slot)) {
                registry.deleteValue(LogKey, name);
            }
        }
    });
}

} // namespace horavex::store
