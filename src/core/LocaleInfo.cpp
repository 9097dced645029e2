/*
 * Fills a LocaleInfo with fixed English names, Sunday and January first, month-first date formats
 * in the formatter's letters, and the "/" and ":" separators.
 */
#include "LocaleInfo.h"

namespace horavex::core {

LocaleInfo LocaleInfo::English() {
    LocaleInfo info;
    info.shortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    info.longDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                         "Thursday", "Friday", "Saturday"};
    info.shortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    info.longMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                           "July",    "August",   "September", "October", "November", "December"};
    // Unpadded month and day; the long format is the one ToLocaleInfo also picks for any
    // month-first locale.
    info.shortDateFormat = "m/d/yyyy";
    info.longDateFormat = "dddd, mmmm d, yyyy";
    info.dateSeparator = "/";
    info.timeSeparator = ":";
    return info;
}

} // namespace horavex::core
