// Writing the registry text: values, keys, a whole export and the salvage of a damaged store.

#include "RegText.h"

#include "RegTextChars.h"

#include <cstdint>

namespace horavex::tools {

using platform::RegistryError;
using platform::RegValue;
using platform::SameName;

namespace {

// Builds the digits from the lowest nibble upward, inserting each at the front, then pads with
// zeros on the left up to width; a number wider than width is never cut. For example, hex(0x2a, 8)
// gives "0000002a", and hex(0, 1) gives "0" because the do-while always emits at least one digit.
std::string hex(std::uint32_t number, int width) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), digits[number & 0xf]);
        number >>= 4;
    } while (number != 0);
    while (static_cast<int>(text.size()) < width) {
        text.insert(text.begin(), '0');
    }
    return text;
}

// Only backslash and double quote are escaped, each with a backslash; every other character passes
// unchanged, so a\b"c becomes "a\\b\"c" with the surrounding quotes.
std::string quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// Appends one key block: the bracketed full name, one formatValue line per value in the order
// key.values yields them, then the blank line that ends the key.
void exportKey(const platform::Registry::KeyContents& key, std::string& out) {
    out += "[" + fullKeyName(key.path) + "]\n";
    for (const auto& [name, value] : key.values) {
        out += formatValue(name, value);
    }
    out += "\n";
}

} // namespace

// The empty name is the default value and is written as @. A REG_SZ is written quoted only when
// none of its bytes is a control character other than tab; otherwise it falls through to the dword
// and hex forms below.
std::string formatValue(const std::string& name, const RegValue& value) {
    std::string line = (name.empty() ? std::string("@") : quote(name)) + "=";
    const auto& data = value.data;
    if (value.type == platform::REG_SZ) {
        bool plain = true;
        for (auto c : data) {
            if (isControl(c) && c != '\t') {
                plain = false;
            }
        }
        if (plain) {
            return line + quote(std::string(data.begin(), data.end())) + "\n";
        }
    }
    // Whatever asDword accepts is written as exactly 8 hex digits, for example 42 as
    // dword:0000002a.
    if (auto number = value.asDword()) {
        return line + "dword:" + hex(*number, 8) + "\n";
    }
    // The type is written in hex at its minimum width, so type 2 gives hex(2): and REG_BINARY
    // gives plain hex:.
    line += value.type == platform::REG_BINARY ? "hex:" : "hex(" + hex(value.type, 1) + "):";
    // Wrapped like regedit: lines of at most 80 characters, continued with a backslash.
    std::size_t column = line.size();
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Each byte with its comma takes 3 columns, so a break comes once column reaches 75; a
        // line then holds at most 77 columns plus the backslash. The first byte never breaks, so
        // the data always starts on the name's line.
        if (i > 0 && column + 3 > 77) {
            line += "\\\n  ";
            column = 2;
        }
        line += hex(data[i], 2);
        column += 2;
        if (i + 1 < data.size()) {
            line += ",";
            ++column;
        }
    }
    return line + "\n";
}

// Trims backslashes at both ends and then resolves one segment at a time against the stored
// subkeys of the path built so far, so the result is spelled with the stored case. For example,
// "software\horavex" with stored Software and Horavex gives "Software\Horavex". A key that trims
// to empty gives the empty root path, and any segment without a match gives nullopt.
std::optional<std::string> storedKeyPath(const platform::Registry& registry,
                                         const std::string& key) {
    std::string path;
    std::size_t pos = 0;
    std::string trimmed = key;
    while (!trimmed.empty() && trimmed.front() == '\\') {
        trimmed.erase(0, 1);
    }
    while (!trimmed.empty() && trimmed.back() == '\\') {
        trimmed.pop_back();
    }
    if (trimmed.empty()) {
        return path;
    }
    // The last segment ends at size, which sets pos to size + 1 and ends the loop.
    while (pos <= trimmed.size()) {
        std::size_t next = trimmed.find('\\', pos);
        if (next == std::string::npos) {
            next = trimmed.size();
        }
        std::string part = trimmed.substr(pos, next - pos);
        std::optional<std::string> found;
        // The first name that SameName accepts wins.
        for (const auto& sub : registry.subkeyNames(path)) {
            if (SameName(sub, part)) {
                found = sub;
                break;
            }
        }
        if (!found) {
            return std::nullopt;
        }
        path += (path.empty() ? "" : "\\") + *found;
        pos = next + 1;
    }
    return path;
}

// The header goes out before the lookup, so when forEachKey reports the key missing, the write
// callback has already received the header and the exception follows it.
void exportRegText(const platform::Registry& registry, const std::string& key,
                   const std::function<void(const std::string&)>& write) {
    write(std::string(RegTextHeader) + "\n\n");
    // One read transaction, so a program writing meanwhile cannot tear the picture. Each key's
    // text is handed on as soon as it is made: memory stays with the deepest path.
    std::string text;
    const bool found =
        registry.forEachKey(key, [&](const platform::Registry::KeyContents& contents) {
            // The buffer is reused across keys and cleared so that each write call receives
            // exactly one key block.
            text.clear();
            exportKey(contents, text);
            write(text);
        });
    if (!found) {
        throw RegistryError(registry.path() + ": key not found: " + fullKeyName(key));
    }
}

// Collects every chunk of the streaming overload into one string, so the whole export is held in
// memory.
std::string exportRegText(const platform::Registry& registry, const std::string& key) {
    std::string out;
    exportRegText(registry, key, [&](const std::string& text) { out += text; });
    return out;
}

// Writes the header, then every key that salvage could read, in salvage's order. Whatever skipped
// held before is replaced by salvage's descriptions of what was lost.
std::string salvageRegText(const platform::Registry& registry, std::vector<std::string>& skipped) {
    std::string out = std::string(RegTextHeader) + "\n\n";
    platform::Registry::Salvage salvage = registry.salvage();
    for (const auto& contents : salvage.keys) {
        exportKey(contents, out);
    }
    skipped = std::move(salvage.skipped);
    return out;
}

} // namespace horavex::tools
