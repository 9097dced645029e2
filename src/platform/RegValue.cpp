/*
 * Packs strings, 32-bit numbers, doubles and raw bytes into a RegValue's type and bytes, and reads
 * them back only when type and size match exactly. Shifts fix the byte order, so stored bytes are
 * little-endian whatever the host's order.
 */
#include "RegValue.h"

#include <cstring>

namespace horavex::platform {

RegValue RegValue::String(const std::string& text, std::uint32_t type) {
    return RegValue{type, std::vector<std::uint8_t>(text.begin(), text.end())};
}

RegValue RegValue::Dword(std::uint32_t number) {
    RegValue value{REG_DWORD, std::vector<std::uint8_t>(4)};
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: 0x12345678 becomes 78 56 34 12.
        value.data[i] = static_cast<std::uint8_t>(number >> (8 * i));
    }
    return value;
}

RegValue RegValue::Double(double number) {
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof number);
    // memcpy copies the double's bit pattern into an integer, which is then split into 8 bytes the
    // same way as a DWORD.
    std::memcpy(&bits, &number, sizeof bits);
    RegValue value{REG_BINARY, std::vector<std::uint8_t>(8)};
    for (int i = 0; i < 8; ++i) {
        value.data[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    return value;
}

RegValue RegValue::Binary(std::vector<std::uint8_t> bytes) {
    return RegValue{REG_BINARY, std::move(bytes)};
}

std::optional<std::uint32_t> RegValue::asDword() const {
    if (type != REG_DWORD || data.size() != 4) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    // Rebuilds from the last byte down, the reverse of Dword: bytes 78 56 34 12 give 0x12345678.
    for (int i = 3; i >= 0; --i) {
        number = (number << 8) | data[i];
    }
    return number;
}

std::optional<double> RegValue::asDouble() const {
    if (type != REG_BINARY || data.size() != 8) {
        return std::nullopt;
    }
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) {
        bits = (bits << 8) | data[i];
    }
    double number = 0;
    std::memcpy(&number, &bits, sizeof number);
    return number;
}

std::optional<std::string> RegValue::asString() const {
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        return std::nullopt;
    }
    std::size_t size = data.size();
    // Drops every trailing NUL, not just one: "ab\0\0" reads as "ab".
    while (size > 0 && data[size - 1] == 0) {
        --size;
    }
    return std::string(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
}

} // namespace horavex::platform
