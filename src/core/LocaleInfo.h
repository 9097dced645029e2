#pragma once

#include <array>
#include <string>

namespace horavex::core {

// Regional settings the date-time formatter needs. Day names start with Sunday. The two date
// formats use the formatter's own pattern letters (d, m, y, and "/" for the date separator).
struct LocaleInfo {
    std::array<std::string, 7> shortDayNames;
    std::array<std::string, 7> longDayNames;
    std::array<std::string, 12> shortMonthNames;
    std::array<std::string, 12> longMonthNames;
    std::string shortDateFormat;
    std::string longDateFormat;
    std::string dateSeparator;
    std::string timeSeparator;

    // The English (United States) settings, used when the system gives none.
    static LocaleInfo English();
};

} // namespace horavex::core
