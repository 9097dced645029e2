#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace horavex::platform {

// Registry value types, numbered as the registry numbers them. Any other number is kept as is.
enum RegType : std::uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
};

// A typed value: its type number and its raw bytes. Strings are UTF-8 without a terminator;
// a DWORD is 4 bytes little-endian; doubles are 8 bytes little-endian.
struct RegValue {
    std::uint32_t type = REG_NONE;
    std::vector<std::uint8_t> data;

    bool operator==(const RegValue&) const = default;

    static RegValue String(const std::string& text, std::uint32_t type = REG_SZ);
    static RegValue Dword(std::uint32_t number);
    static RegValue Double(double number);
    static RegValue Binary(std::vector<std::uint8_t> bytes);

    // The number when this is a REG_DWORD of exactly 4 bytes.
    std::optional<std::uint32_t> asDword() const;
    // The double when this is a REG_BINARY of exactly 8 bytes.
    std::optional<double> asDouble() const;
    // The text when this is a REG_SZ or REG_EXPAND_SZ (a trailing NUL, if stored, is dropped).
    std::optional<std::string> asString() const;
};

} // namespace horavex::platform
