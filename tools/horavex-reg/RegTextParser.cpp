// Reading the registry text: the lines, the keys and values they name, and their import.

#include "RegText.h"

#include "RegTextChars.h"

#include <algorithm>
#include <cstdint>

namespace horavex::tools {

using platform::RegValue;

namespace {

// Returns -1 for any character that is not a hex digit; callers treat a negative result as a
// syntax error.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A logical line: one or more physical lines joined at trailing backslashes. Remembers where
// each physical line starts, so an error points at the right line number.
struct LogicalLine {
    std::string text;
    std::vector<std::pair<std::size_t, int>> starts; // offset in text, line number
    int lineAt(std::size_t pos) const {
        int line = starts.front().second;
        for (const auto& [offset, number] : starts) {
            if (offset <= pos) {
                line = number;
            }
        }
        return line;
    }
};

class Parser {
public:
    // Splits on '\n' and drops one '\r' before it, so CRLF and LF texts give the same lines. The
    // `<=` makes an empty text yield one empty line, so `parse` can always read `lines_[0]`.
    Parser(const std::string& text, std::string fileName) : file_(std::move(fileName)) {
        std::size_t pos = 0;
        while (pos <= text.size()) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string::npos) {
                end = text.size();
            }
            std::string line = text.substr(pos, end - pos);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines_.push_back(std::move(line));
            pos = end + 1;
        }
        // A final line break does not start another line.
        if (lines_.size() > 1 && lines_.back().empty()) {
            lines_.pop_back();
        }
        // A UTF-8 byte-order mark is removed before the header is compared.
        if (!lines_.empty() && lines_[0].compare(0, 3, "\xEF\xBB\xBF") == 0) {
            lines_[0].erase(0, 3);
        }
    }

    // Moves the collected changes out, so each Parser is meant for one call. A physical line `i`
    // is reported as line `i + 1`.
    std::vector<RegChange> parse() {
        // Only trailing blanks are forgiven; leading blanks or other text make the header wrong.
        if (trimRight(lines_[0]) != RegTextHeader) {
            fail(1, std::string("the first line must be \"") + RegTextHeader + "\"");
        }
        for (std::size_t i = 1; i < lines_.size(); ++i) {
            int number = static_cast<int>(i) + 1;
            std::string line = trim(lines_[i]);
            if (line.empty() || line[0] == ';') {
                continue;
            }
            if (line[0] == '[') {
                section(line, number);
                continue;
            }
            if (line[0] == '"' || line[0] == '@') {
                LogicalLine logical;
                logical.starts.emplace_back(0, number);
                logical.text = line;
                // Hex data may go on over several lines, each but the last ending in '\'.
                while (!logical.text.empty() && logical.text.back() == '\\' &&
                       isHexData(logical.text)) {
                    logical.text.pop_back();
                    // A trailing backslash on the last line has nothing to join, so it is an
                    // error.
                    if (i + 1 >= lines_.size()) {
                        fail(number, "the value goes on past the end of the file");
                    }
                    ++i;
                    number = static_cast<int>(i) + 1;
                    // Records where the joined line's text begins, so `lineAt` can map later error
                    // positions back to it. "00,\" followed by "01" becomes "00,01".
                    logical.starts.emplace_back(logical.text.size(), number);
                    logical.text += trim(lines_[i]);
                }
                value(logical);
                continue;
            }
            fail(number, "expected [KEY], \"name\"=value, a comment or a blank line");
        }
        return std::move(changes_);
    }

private:
    // Never returns; callers rely on this and do not continue after a failed check.
    [[noreturn]] void fail(int line, const std::string& message) const {
        throw RegTextError(file_, line, message);
    }

    // Treats only spaces and tabs as blanks.
    static std::string trimRight(const std::string& text) {
        std::size_t end = text.size();
        while (end > 0 && isBlank(text[end - 1])) {
            --end;
        }
        return text.substr(0, end);
    }

    static std::string trim(const std::string& text) {
        std::size_t begin = 0;
        while (begin < text.size() && isBlank(text[begin])) {
            ++begin;
        }
        return trimRight(text.substr(begin));
    }

    // True when the line's data (after the name and '=') is hex, the only data that may be
    // continued.
    static bool isHexData(const std::string& line) {
        // Skips over the quoted name, stepping past each backslash and the character after it, so
        // an escaped quote does not end the name.
        std::size_t pos = 0;
        if (line[0] == '@') {
            pos = 1;
        } else {
            pos = 1;
            while (pos < line.size() && line[pos] != '"') {
                pos += line[pos] == '\\' ? 2 : 1;
            }
            ++pos;
        }
        while (pos < line.size() && isBlank(line[pos])) {
            ++pos;
        }
        if (pos >= line.size() || line[pos] != '=') {
            return false;
        }
        ++pos;
        while (pos < line.size() && isBlank(line[pos])) {
            ++pos;
        }
        // Matches both "hex:" and "hex(N):".
        return startsWithNoCase(line, pos, "hex");
    }

    // `rfind` lets a ']' appear inside the key name, as long as the line itself ends in ']'.
    void section(const std::string& line, int number) {
        std::size_t close = line.rfind(']');
        if (close == std::string::npos) {
            fail(number, "the closing ']' of the key is missing");
        }
        if (close + 1 != line.size()) {
            fail(number, "unexpected text after the closing ']'");
        }
        // "[-A\B]" deletes A\B; "[A\B]" creates it.
        bool remove = line.size() > 1 && line[1] == '-';
        std::string written = line.substr(remove ? 2 : 1, close - (remove ? 2 : 1));
        std::string key;
        try {
            key = keyPathOf(written, false);
        } catch (const KeyNameError& e) {
            fail(number, e.what());
        }
        // The depth is the number of parts: "A\B\C" has two backslashes and is 3 deep, and the
        // root is 0 deep.
        if (const std::size_t depth =
                key.empty()
                    ? 0
                    : 1 + static_cast<std::size_t>(std::count(key.begin(), key.end(), '\\'));
            depth > MaxKeyDepth) {
            fail(number, "the key is " + std::to_string(depth) + " levels deep; at most " +
                             std::to_string(MaxKeyDepth) + " are allowed");
        }
        if (remove) {
            if (key.empty()) {
                fail(number, "HKEY_LOCAL_MACHINE itself cannot be deleted");
            }
            // After a deletion `key_` is cleared and `deleted_` is set, so every value line up to
            // the next section is refused.
            changes_.push_back({RegChange::Kind::DeleteKey, key, {}, {}});
            key_.reset();
            deleted_ = true;
        } else {
            changes_.push_back({RegChange::Kind::CreateKey, key, {}, {}});
            key_ = key;
            deleted_ = false;
        }
    }

    // Reads a quoted string starting at `pos` (on the opening quote); leaves `pos` after the
    // closing quote.
    std::string quoted(const LogicalLine& line, std::size_t& pos) const {
        const std::string& text = line.text;
        std::string out;
        ++pos;
        while (true) {
            if (pos >= text.size()) {
                // At the end of a joined line, `lineAt` points at its last physical line.
                fail(line.lineAt(pos), "the closing quote is missing");
            }
            char c = text[pos];
            if (c == '"') {
                ++pos;
                return out;
            }
            if (c == '\\') {
                if (pos + 1 >= text.size() || (text[pos + 1] != '\\' && text[pos + 1] != '"')) {
                    fail(line.lineAt(pos), "a backslash in quotes must be followed by \\ or \"");
                }
                out += text[pos + 1];
                pos += 2;
                continue;
            }
            if (isControl(static_cast<unsigned char>(c)) && c != '\t') {
                fail(line.lineAt(pos), "a control character in quotes");
            }
            out += c;
            ++pos;
        }
    }

    // Syntax is checked first, then the key state, so a line that is malformed and also misplaced
    // reports the syntax error. Every check made here reports the value's first physical line.
    void value(const LogicalLine& line) {
        const std::string& text = line.text;
        int number = line.lineAt(0);
        std::size_t pos = 0;
        std::string name;
        if (text[0] == '@') {
            pos = 1;
        } else {
            name = quoted(line, pos);
            for (unsigned char c : name) {
                if (isControl(c)) {
                    fail(number, "a value name cannot hold a control character");
                }
            }
        }
        while (pos < text.size() && isBlank(text[pos])) {
            ++pos;
        }
        if (pos >= text.size() || text[pos] != '=') {
            fail(number, "expected '=' after the value name");
        }
        ++pos;
        while (pos < text.size() && isBlank(text[pos])) {
            ++pos;
        }
        if (deleted_) {
            fail(number, "a value under a deleted key");
        }
        if (!key_) {
            fail(number, "a value before the first [KEY]");
        }
        // The root key has the empty path, and values directly under it are refused.
        if (key_->empty()) {
            fail(number, "values need a key below HKEY_LOCAL_MACHINE");
        }
        RegChange change{RegChange::Kind::WriteValue, *key_, name, {}};
        std::string rest = text.substr(pos);
        if (rest == "-") {
            change.kind = RegChange::Kind::DeleteValue;
        } else if (!rest.empty() && rest[0] == '"') {
            std::string data = quoted(line, pos);
            if (pos != text.size()) {
                fail(line.lineAt(pos), "unexpected text after the closing quote");
            }
            change.value = RegValue::String(data);
        } else if (startsWithNoCase(text, pos, "dword:")) {
            std::string digits = text.substr(pos + 6);
            if (digits.empty() || digits.size() > 8) {
                fail(number, "a dword needs 1 to 8 hex digits");
            }
            std::uint32_t n = 0;
            for (char c : digits) {
                int d = hexDigit(c);
                if (d < 0) {
                    fail(number, "a dword needs 1 to 8 hex digits");
                }
                n = (n << 4) | static_cast<std::uint32_t>(d);
            }
            change.value = RegValue::Dword(n);
        } else if (startsWithNoCase(text, pos, "hex")) {
            // Skips the three letters "hex"; `hexData` reads the optional "(N)" and the ':'.
            change.value = hexData(line, pos + 3);
        } else {
            fail(number, "unknown value data: expected \"text\", dword:, hex:, hex(N): or -");
        }
        changes_.push_back(std::move(change));
    }

    // Without "(N)" the type is REG_BINARY. "hex(7):" gives type 7 and "hex(b):" gives type 11.
    RegValue hexData(const LogicalLine& line, std::size_t pos) const {
        const std::string& text = line.text;
        RegValue value{platform::REG_BINARY, {}};
        if (pos < text.size() && text[pos] == '(') {
            std::size_t close = text.find(')', pos);
            if (close == std::string::npos || close == pos + 1 || close - pos - 1 > 8) {
                fail(line.lineAt(pos), "hex(N) needs a type of 1 to 8 hex digits");
            }
            std::uint32_t type = 0;
            for (std::size_t i = pos + 1; i < close; ++i) {
                int d = hexDigit(text[i]);
                if (d < 0) {
                    fail(line.lineAt(i), "hex(N) needs a type of 1 to 8 hex digits");
                }
                type = (type << 4) | static_cast<std::uint32_t>(d);
            }
            value.type = type;
            pos = close + 1;
        }
        if (pos >= text.size() || text[pos] != ':') {
            fail(line.lineAt(pos), "expected ':' after hex");
        }
        ++pos;
        while (pos < text.size() && isBlank(text[pos])) {
            ++pos;
        }
        // "hex:" with no bytes gives an empty value of that type.
        if (pos == text.size()) {
            return value; // no bytes
        }
        // Each byte has 1 or 2 digits, with blanks allowed around the commas: "00, f0,3f" gives 00
        // f0 3f. A trailing comma fails, because the next pass finds no digit.
        while (true) {
            std::size_t start = pos;
            while (pos < text.size() && hexDigit(text[pos]) >= 0) {
                ++pos;
            }
            if (pos == start || pos - start > 2) {
                fail(line.lineAt(start), "bytes must be 1 or 2 hex digits separated by commas");
            }
            int byte = hexDigit(text[start]);
            if (pos - start == 2) {
                byte = byte * 16 + hexDigit(text[start + 1]);
            }
            value.data.push_back(static_cast<std::uint8_t>(byte));
            while (pos < text.size() && isBlank(text[pos])) {
                ++pos;
            }
            if (pos == text.size()) {
                return value;
            }
            if (text[pos] != ',') {
                fail(line.lineAt(pos), "bytes must be 1 or 2 hex digits separated by commas");
            }
            ++pos;
            while (pos < text.size() && isBlank(text[pos])) {
                ++pos;
            }
        }
    }

    std::string file_;
    std::vector<std::string> lines_;
    std::vector<RegChange> changes_;
    // Empty before the first section and after a deletion; holds "" while the root section is
    // open.
    std::optional<std::string> key_;
    bool deleted_ = false;
};

// A UTF-16LE text after its byte-order mark (what regedit saves), as UTF-8. A broken text
// (an odd length, a lone surrogate) is refused with the line it is on.
std::string utf16ToUtf8(const std::string& text, const std::string& fileName) {
    // Tracks '\n' characters as they are decoded, so a lone surrogate is reported on the line
    // where it appears.
    std::string out;
    out.reserve(text.size() / 2);
    int line = 1;
    auto unit = [&](std::size_t pos) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(text[pos])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(text[pos + 1])) << 8;
    };
    if (text.size() % 2 != 0) {
        throw RegTextError(fileName,
                           static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1,
                           "the UTF-16 text ends in half a character");
    }
    // Starts at 2 to skip the FF FE mark that `parseRegText` has already checked.
    for (std::size_t pos = 2; pos < text.size(); pos += 2) {
        std::uint32_t c = unit(pos);
        // A high surrogate followed by a low one makes one code point: 0xD801 and 0xDC37 give
        // 0x10000 + (1 << 10) + 0x37 = 0x10437.
        if (c >= 0xD800 && c <= 0xDBFF && pos + 2 < text.size() && unit(pos + 2) >= 0xDC00 &&
            unit(pos + 2) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(pos + 2) - 0xDC00);
            pos += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            throw RegTextError(fileName, line, "a broken UTF-16 character (a lone surrogate)");
        }
        if (c == '\n') {
            ++line;
        }
        // Writes 1 to 4 UTF-8 bytes according to the size of the code point: 0xE9 becomes C3 A9.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

// Only an FF FE start selects UTF-16LE; any other text is parsed as UTF-8, and a UTF-8 mark, if
// present, is stripped by the Parser.
std::vector<RegChange> parseRegText(const std::string& text, const std::string& fileName) {
    if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF &&
        static_cast<unsigned char>(text[1]) == 0xFE) {
        return Parser(utf16ToUtf8(text, fileName), fileName).parse();
    }
    return Parser(text, fileName).parse();
}

// Changes are applied in text order, so a key is created before its values are written, and a
// later [-KEY] removes what earlier lines wrote under that key.
void applyRegChanges(platform::Registry& registry, const std::vector<RegChange>& changes) {
    registry.transaction([&] {
        for (const auto& change : changes) {
            switch (change.kind) {
            case RegChange::Kind::CreateKey:
                registry.createKey(change.key);
                break;
            case RegChange::Kind::DeleteKey:
                registry.deleteKey(change.key);
                break;
            case RegChange::Kind::WriteValue:
                registry.writeValue(change.key, change.name, change.value);
                break;
            case RegChange::Kind::DeleteValue:
                registry.deleteValue(change.key, change.name);
                break;
            }
        }
    });
}

// The whole text is parsed before the transaction starts, so a parse error throws before any
// write.
void importRegText(platform::Registry& registry, const std::string& text,
                   const std::string& fileName) {
    applyRegChanges(registry, parseRegText(text, fileName));
}

} // namespace horavex::tools
