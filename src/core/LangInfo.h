#pragma once

#include "LocaleInfo.h"

#include <array>
#include <string>

namespace horavex::core {

// The date-time texts of a system locale as the C library describes them: names (Sunday and
// January first, UTF-8) and the date and time formats in strftime's % notation.
struct LangInfo {
    std::array<std::string, 7> abbreviatedDayNames;
    std::array<std::string, 7> dayNames;
    std::array<std::string, 12> abbreviatedMonthNames;
    std::array<std::string, 12> monthNames;
    std::string dateFormat; // e.g. "%d/%m/%Y"
    std::string timeFormat; // e.g. "%H:%M:%S"

    // The formatter's settings for this locale:
    //  - the short date format is the date format in the formatter's letters (%d -> dd,
    //    %e -> d, %m -> mm, %y -> yy, %Y -> yyyy, %b -> mmm, %B -> mmmm, %a -> ddd,
    //    %A -> dddd), with the separator between its day, month and year fields written "/";
    //  - the date separator is that separator: the text between the first two of those fields
    //    when the text between the second and third one is the same (or there are only two)
    //    and it holds no letter or digit; otherwise "/";
    //  - the time separator is found the same way from the time format, otherwise ":";
    //  - the C library has no long date format, so one is chosen by the order of the date
    //    fields: month first (as in the United States) "dddd, mmmm d, yyyy", year first
    //    "dddd, yyyy mmmm d", day first (most of Europe and the rest) "dddd d mmmm yyyy".
    LocaleInfo ToLocaleInfo() const;
};

// The date format `strftimeFormat` in the formatter's letters; where `separator` is not empty,
// the text between two adjacent day, month or year fields that equals it becomes "/". Other
// literal text is quoted where the formatter would read it as letters or separators; %% gives
// "%", and conversions that have no date meaning are dropped.
std::string ConvertStrftimeDateFormat(const std::string& strftimeFormat,
                                      const std::string& separator);

} // namespace horavex::core
