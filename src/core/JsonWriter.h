#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace horavex::core {

// A JSON value to be written: null, a boolean, a whole number, a real number, a string, an
// array or an object. Object members keep the order they were set in.
class JsonValue {
public:
    enum class Kind { Null, Bool, Integer, Real, String, Array, Object };

    JsonValue() = default; // null
    static JsonValue Bool(bool value);
    static JsonValue Integer(std::int64_t value);
    static JsonValue Real(double value); // not finite: written as null
    static JsonValue String(std::string utf8);
    static JsonValue Array();
    static JsonValue Object();

    Kind kind() const { return kind_; }

    // Arrays: adds an element at the end.
    JsonValue& append(JsonValue value);
    // Objects: sets a member; a key that is there already keeps its place and takes the value.
    JsonValue& set(std::string_view key, JsonValue value);

    // The value as JSON text, indented by four blanks a level with one member or element a
    // line, and a line end after the outermost value.
    std::string write() const;

private:
    void writeTo(std::string& out, int level) const;

    Kind kind_ = Kind::Null;
    bool bool_ = false;
    std::int64_t integer_ = 0;
    double real_ = 0;
    std::string text_;
    std::vector<JsonValue> elements_;
    std::vector<std::pair<std::string, JsonValue>> members_;
};

// `text` as a JSON string, quotes included: quotes, backslashes and control characters escaped
// (\b \f \n \r \t, else \u00XX), everything else written as it is, UTF-8 text as UTF-8. A byte
// that is not part of valid UTF-8 becomes U+FFFD, so the result is always valid JSON.
std::string JsonString(std::string_view text);

} // namespace horavex::core
