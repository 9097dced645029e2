/*
 * Reads the kernel's boot id and brings any boot id to one text form: ReadBootId passes the proc
 * file's first line to BootIdText, which keeps 32 hex digits, lowers their case and puts dashes
 * back at 8-4-4-4-12.
 */
#include "BootId.h"

#include <fstream>

namespace horavex::platform {

std::string ReadBootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    if (!in || !std::getline(in, id)) {
        return {};
    }
    // A UUID in text: 36 characters of hex digits and dashes. Anything else is not trusted.
    return id.size() == 36 ? BootIdText(id) : std::string();
}

std::string BootIdText(std::string_view id) {
    std::string digits;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        // Dashes pass only in a 36-character id at the kernel's four places; anywhere else, or in
        // a 32-character id, a dash is rejected below.
        if (c == '-' && id.size() == 36 && (i == 8 || i == 13 || i == 18 || i == 23)) {
            continue;
        }
        if (c >= '0' && c <= '9') {
            digits += c;
        } else if (c >= 'a' && c <= 'f') {
            digits += c;
        } else if (c >= 'A' && c <= 'F') {
            digits += static_cast<char>(c - 'A' + 'a');
        } else {
            return {};
        }
    }
    if (digits.size() != 32) {
        return {};
    }
    return digits.substr(0, 8) + '-' + digits.substr(8, 4) + '-' + digits.substr(12, 4) + '-' +
           digits.substr(16, 4) + '-' + digits.substr(20);
}

} // namespace horavex::platform
