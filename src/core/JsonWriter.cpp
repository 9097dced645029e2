/*
 * Builds JSON documents as a tree of JsonValue nodes and writes them as indented text. Factory
 * functions set a node's kind and payload, append adds array elements, and set adds or replaces
 * object members in insertion order. write walks the tree through writeTo, indenting four blanks
 * per level and ending the text with a newline. JsonString quotes and escapes every string and
 * key, passing valid UTF-8 through and replacing invalid bytes.
 */
#include "JsonWriter.h"

#include <charconv>
#include <cmath>

namespace horavex::core {

namespace {

// The length of the valid UTF-8 sequence that starts at `i`, or 0 when the bytes there are
// not one (a stray continuation byte, a cut or overlong sequence, a surrogate, beyond U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
    // Leads 0x80..0xC1 (continuations and overlong two-byte starts) and 0xF5..0xFF fall to the
    // final else and give 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0; // overlong
        } else if (lead == 0xED) {
            high = 0x9F; // surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 with a second byte below 0x90 would be an overlong four-byte form, and F4 with one
        // above 0x8F would pass U+10FFFF.
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return 0;
    }
    // The length is checked before any byte past the lead is read, so a sequence cut by the end of
    // the text gives 0.
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) {
        return 0;
    }
    // The second byte was already checked against its narrower range; the rest need only be
    // continuation bytes.
    for (std::size_t k = 2; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

void Indent(std::string& out, int level) {
    out.append(static_cast<std::size_t>(level) * 4, ' ');
}

} // namespace

std::string JsonString(std::string_view text) {
    static const char* const hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = Utf8SequenceLength(text, i);
            if (length == 0) {
                // An invalid byte becomes U+FFFD in UTF-8 and only that one byte is skipped, so a
                // three-byte sequence cut after two bytes becomes two replacement characters.
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        ++i;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

JsonValue JsonValue::Bool(bool value) {
    JsonValue v;
    v.kind_ = Kind::Bool;
    v.bool_ = value;
    return v;
}

JsonValue JsonValue::Integer(std::int64_t value) {
    JsonValue v;
    v.kind_ = Kind::Integer;
    v.integer_ = value;
    return v;
}

JsonValue JsonValue::Real(double value) {
    JsonValue v;
    // A NaN or infinity leaves the node with the kind a default-constructed JsonValue has.
    if (std::isfinite(value)) {
        v.kind_ = Kind::Real;
        v.real_ = value;
    }
    return v;
}

JsonValue JsonValue::String(std::string utf8) {
    JsonValue v;
    v.kind_ = Kind::String;
    v.text_ = std::move(utf8);
    return v;
}

JsonValue JsonValue::Array() {
    JsonValue v;
    v.kind_ = Kind::Array;
    return v;
}

JsonValue JsonValue::Object() {
    JsonValue v;
    v.kind_ = Kind::Object;
    return v;
}

JsonValue& JsonValue::append(JsonValue value) {
    elements_.push_back(std::move(value));
    return *this;
}

JsonValue& JsonValue::set(std::string_view key, JsonValue value) {
    // A linear search: an existing key keeps its position and only its value changes, while a new
    // key goes at the end.
    for (auto& member : members_) {
        if (member.first == key) {
            member.second = std::move(value);
            return *this;
        }
    }
    members_.emplace_back(std::string(key), std::move(value));
    return *this;
}

std::string JsonValue::write() const {
    std::string out;
    writeTo(out, 0);
    // Only the document as a whole ends with a newline; nested values get none.
    out += '\n';
    return out;
}

void JsonValue::writeTo(std::string& out, int level) const {
    switch (kind_) {
    case Kind::Null:
        out += "null";
        return;
    case Kind::Bool:
        out += bool_ ? "true" : "false";
        return;
    case Kind::Integer:
        out += std::to_string(integer_);
        return;
    case Kind::Real: {
        char text[32];
        // to_chars without a format writes the shortest text that reads back as the same double,
        // such as "0.1" for 0.1; 32 bytes hold any such text.
        const auto result = std::to_chars(text, text + sizeof text, real_);
        out.append(text, result.ptr);
        return;
    }
    case Kind::String:
        out += JsonString(text_);
        return;
    case Kind::Array:
        // An empty array writes "[", a newline and "]" at the parent's indent.
        out += "[\n";
        for (std::size_t i = 0; i < elements_.size(); ++i) {
            Indent(out, level + 1);
            elements_[i].writeTo(out, level + 1);
            out += i + 1 < elements_.size() ? ",\n" : "\n";
        }
        Indent(out, level);
        out += ']';
        return;
    case Kind::Object:
        out += "{\n";
        for (std::size_t i = 0; i < members_.size(); ++i) {
            Indent(out, level + 1);
            // Keys go through the same escaping as string values.
            out += JsonString(members_[i].first);
            out += ": ";
            members_[i].second.writeTo(out, level + 1);
            out += i + 1 < members_.size() ? ",\n" : "\n";
        }
        Indent(out, level);
        out += '}';
        return;
    }
}

} // namespace horavex::core
