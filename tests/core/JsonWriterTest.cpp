/*
 * Checks the JSON writer. JsonString quotes and escapes a text, and JsonValue builds nulls,
 * booleans, integers, reals, arrays and objects. write() renders them with four-space indentation
 * per level and a final newline.
 */
#include "core/JsonWriter.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace horavex::core {
namespace {

TEST(JsonWriterTest, StringsEscapeWhatJsonRequiresAndKeepUtf8) {
    struct Case {
        std::string text;
        const char* json;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"a \"b\" c\\d/", R"("a \"b\" c\\d/")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
        {"Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\"Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        // Not UTF-8: a Latin-1 byte, a cut sequence, an overlong slash, an encoded surrogate.
        {"Zo\xEB", "\"Zo\xEF\xBF\xBD\""},
        {"a\xE2\x82", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(JsonString(c.text), c.json);
    }
}

TEST(JsonWriterTest, ValuesAndNestingAreIndentedOneLevelPerContainer) {
    struct Case {
        JsonValue value;
        const char* json;
    };
    // Members are written in insertion order; setting a key again replaces its value in the key's
    // first position.
    JsonValue object = JsonValue::Object();
    object.set("b", JsonValue::Integer(1))
        .set("a", JsonValue())
        .set("b", JsonValue::Integer(2)) // a key set again keeps its place
        .set("list", JsonValue::Array()
                         .append(JsonValue::Bool(true))
                         .append(JsonValue::Object())
                         .append(JsonValue::Array().append(JsonValue::String("x"))));
    // Reals are written without extra digits, so 0.1 stays 0.1. NaN and infinity have no JSON form
    // and are written as null. Empty containers still open and close on separate lines.
    const Case cases[] = {
        {JsonValue(), "null\n"},
        {JsonValue::Bool(false), "false\n"},
        {JsonValue::Integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808\n"},
        {JsonValue::Real(0.1), "0.1\n"},
        {JsonValue::Real(-2.5e-300), "-2.5e-300\n"},
        {JsonValue::Real(std::nan("")), "null\n"},
        {JsonValue::Real(HUGE_VAL), "null\n"},
        {JsonValue::Array(), "[\n]\n"},
        {JsonValue::Object(), "{\n}\n"},
        {object, "{\n"
                 "    \"b\": 2,\n"
                 "    \"a\": null,\n"
                 "    \"list\": [\n"
                 "        true,\n"
                 "        {\n"
                 "        },\n"
                 "        [\n"
                 "            \"x\"\n"
                 "        ]\n"
                 "    ]\n"
                 "}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(c.value.write(), c.json);
    }
}

} // namespace
} // namespace horavex::core
