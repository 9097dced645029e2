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
    if (id.size() != 36 || id.find_first_not_of("0123456789abcdefABCDEF-") != std::string::npos) {
        return {};
    }
    return id;
}

} // namespace horavex::platform
