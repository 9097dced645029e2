/*
 * Tests FormatDateTime, which writes a day-count date value through a pattern of date and time
 * letters, against the built-in English locale and a German one built here. It also tests
 * LengthenShortDateYear and LangInfo::ToLocaleInfo, which turns strftime-style system formats and
 * name lists into a LocaleInfo. The expected strings pin the pattern rules: quoted text is copied,
 * "/" and ":" become the locale's separators, "m" means minutes after an hour letter, and "ddddd"
 * and "dddddd" expand to the locale's short and long date formats.
 */
#include "core/DateTimeFormat.h"
#include "Dates.h"
#include "core/LangInfo.h"

#include <gtest/gtest.h>

#include <limits>

namespace horavex::core {
namespace {

// German settings as a German desktop gives them: "." between the date's numbers.
LocaleInfo German() {
    // Only the names, the two date formats and the separators are set. The short format keeps "/"
    // so that the "." separator replaces it when written.
    LocaleInfo info;
    info.shortDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    info.longDayNames = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                         "Donnerstag", "Freitag", "Samstag"};
    info.shortMonthNames = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                            "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    info.longMonthNames = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                           "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    info.shortDateFormat = "dd/mm/yyyy";
    info.longDateFormat = "dddd d mmmm yyyy";
    info.dateSeparator = ".";
    info.timeSeparator = ":";
    return info;
}

using horavex::testsupport::At;

struct FormatCase {
    const char* pattern;
    TDateTime value;
    const char* english;
    const char* german;
};

TEST(DateTimeFormatTest, FormatsInTwoLocales) {
    // At takes year, month, day, hour, minute, and optionally second and millisecond, as the
    // 09:05:07 and 007 results show.
    const TDateTime wed = At(2002, 9, 4, 9, 5, 7, 7); // Wednesday
    // Sunday at 17:40 drives the minute rules below, where month 03 and minute 40 must not be
    // confused.
    const TDateTime sun = At(2002, 3, 17, 17, 40);    // Sunday
    // The value -1.25 reads as Friday 29 December 1899 at 06:00: the date is one day before day 0
    // and the quarter-day fraction counts forward from it. In the row with 0.9999999999 of a day,
    // the time rounds to midnight and wraps to 00:00, but the date stays on the 3rd.
    const FormatCase cases[] = {
        {"dddd d mmm yyyy, hh:mm:ss", wed, "Wednesday 4 Sep 2002, 09:05:07",
         "Mittwoch 4 Sep 2002, 09:05:07"},
        {"d mmm yyy \"at\" hh:mm", sun, "17 Mar 2002 at 17:40", "17 Mär 2002 at 17:40"},
        {"\"today at\" hh:mm", sun, "today at 17:40", "today at 17:40"},
        {"dd/mm/yyyy", wed, "04/09/2002", "04.09.2002"},
        {"dd/mm", sun, "17/03", "17.03"},
        {"d mmmm yyyy", wed, "4 September 2002", "4 September 2002"},
        {"dddd", sun, "Sunday", "Sonntag"},
        {"ddd", sun, "Sun", "So"},
        {"ddd", wed, "Wed", "Mi"},
        {"mmm mmmm", At(2002, 3, 1, 0, 0), "Mar March", "Mär März"},
        {"hh:mm", EncodeDate(2000, 1, 3), "00:00", "00:00"},
        {"hh:mm", At(1999, 12, 31, 23, 59), "23:59", "23:59"},
        {"dddd d mmmm yyyy hh:mm", 0.0, "Saturday 30 December 1899 00:00",
         "Samstag 30 Dezember 1899 00:00"},
        {"dddd dd/mm/yyyy hh:mm", -1.25, "Friday 29/12/1899 06:00", "Freitag 29.12.1899 06:00"},
        // Half a millisecond before midnight: the time wraps to 00:00, the date stays.
        {"dd/mm/yyyy hh:nn:ss.zzz", EncodeDate(2000, 1, 3) + 0.9999999999,
         "03/01/2000 00:00:00.000", "03.01.2000 00:00:00.000"},
        // A span of 26 h 5 min drops its day.
        {"hh:mm", 1 + EncodeTime(2, 5, 0, 0), "02:05", "02:05"},
        {"ddddd", wed, "9/4/2002", "04.09.2002"},
        {"dddddd", wed, "Wednesday, September 4, 2002", "Mittwoch 4 September 2002"},
        {"m/d/yy h:n:s z zzz", wed, "9/4/02 9:5:7 7 007", "9.4.02 9:5:7 7 007"},
        {"y yy yyy yyyy yyyyy", wed, "02 02 2002 2002 2002", "02 02 2002 2002 2002"},
        {"yy yyyy", At(999, 1, 5, 0, 0), "99 0999", "99 0999"},
        {"DD/MM/YYYY HH:MM DDDD", wed, "04/09/2002 09:05 Wednesday", "04.09.2002 09:05 Mittwoch"},
        // Month letters mean minutes only after an hour letter, separators and blanks between.
        {"h mm", sun, "17 40", "17 40"},
        {"mm hh", sun, "03 17", "03 17"},
        {"hh:mm mm", sun, "17:40 03", "17:40 03"},
        {"hh \"x\" mm", sun, "17 x 40", "17 x 40"},
        {"hh d mm", sun, "17 17 03", "17 17 03"},
        {"'d' d \"mm\" mm 'a\"b'", sun, "d 17 mm 03 a\"b", "d 17 mm 03 a\"b"},
        {"\"open quote dd", sun, "open quote dd", "open quote dd"},
        {"[d] x-%", sun, "[17] x-%", "[17] x-%"},
        {"", sun, "", ""},
    };
    // English writes 4 September 2002 as 9/4/2002 through "ddddd": month first, no padding.
    const LocaleInfo english = LocaleInfo::English();
    const LocaleInfo german = German();
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FormatDateTime(c.pattern, c.value, english), c.english);
        EXPECT_EQ(FormatDateTime(c.pattern, c.value, german), c.german);
    }
}

TEST(DateTimeFormatTest, SeparatorsComeFromTheLocale) {
    LocaleInfo locale = German();
    locale.timeSeparator = ".";
    locale.dateSeparator = "-";
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:mm:ss", At(2002, 9, 4, 9, 5, 7), locale),
              "04-09-2002 09.05.07");
    // A separator of any length replaces "/": "yyyy/mm/dd." gives "2002. 09. 04.", while the final
    // "." stays literal.
    locale.dateSeparator = ". ";
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd.", At(2002, 9, 4, 9, 5, 7), locale), "2002. 09. 04.");
}

TEST(DateTimeFormatTest, LocaleDateFormatsDoNotRecurseForever) {
    LocaleInfo locale = LocaleInfo::English();
    // Each locale date format contains the letter group that expands to it, and such a nested
    // expansion writes nothing: "dd ddddd" gives "04 " and "dddddd|" gives only "|".
    locale.shortDateFormat = "dd ddddd";
    locale.longDateFormat = "dddddd";
    EXPECT_EQ(FormatDateTime("ddddd", At(2002, 9, 4, 0, 0), locale), "04 ");
    EXPECT_EQ(FormatDateTime("dddddd|", At(2002, 9, 4, 0, 0), locale), "|");
}

TEST(DateTimeFormatTest, ValuesOutsideTheCalendarDoNotBreakTheFormatter) {
    const LocaleInfo english = LocaleInfo::English();
    // NaN and ±1e300 have no calendar date. Names come out empty, leaving only the four spaces
    // between them, and every number is written as zeros at the pattern's width.
    for (const double value : {std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300}) {
        EXPECT_EQ(FormatDateTime("dddd ddd mmmm mmm dd/mm/yyyy hh:mm", value, english),
                  "    00/00/0000 00:00");
    }
}

TEST(DateTimeFormatTest, LengthensTheShortDateYear) {
    // Pads the first unquoted year run shorter than four letters up to four with lowercase "y" (so
    // "YY" becomes "YYyy"). It leaves runs of four or more and any later runs alone, and puts
    // "yyy" in front when no year letter appears at all.
    const std::pair<const char*, const char*> cases[] = {
        {"dd/MM/yy", "dd/MM/yyyy"},
        {"dd.MM.yy", "dd.MM.yyyy"},
        {"m/d/yyyy", "m/d/yyyy"},
        {"y/m/d", "yyyy/m/d"},
        {"yyy-mm-dd", "yyyy-mm-dd"},
        {"yyyyy/mm/dd", "yyyyy/mm/dd"},
        {"yy/mm/dd yy", "yyyy/mm/dd yy"},
        {"YY.MM.DD", "YYyy.MM.DD"},
        {"\"by\" dd/yy", "\"by\" dd/yyyy"},
        {"dd/mm", "yyydd/mm"},
        {"", "yyy"},
    };
    // The prefixed "yyy" has no separator after it, so 4 September 2002 written with "yyydd/mm"
    // reads 200204/09.
    for (const auto& [format, expected] : cases) {
        EXPECT_EQ(LengthenShortDateYear(format), expected) << format;
    }
    // What the lengthened format writes.
    EXPECT_EQ(
        FormatDateTime(LengthenShortDateYear("dd/mm"), At(2002, 9, 4, 0, 0), LocaleInfo::English()),
        "200204/09");
}

// One system date format and what ToLocaleInfo derives from it: a pattern with "/" standing for
// the separator, the separator itself, and a long format whose field order follows the short one.
struct LangInfoCase {
    const char* dateFormat;
    const char* shortDateFormat;
    const char* dateSeparator;
    const char* longDateFormat;
    const char* written; // 2002-09-04 (a Wednesday) in the short date format
};

// Builds a LangInfo from the English name lists and the given date and time formats; the time
// format defaults to one that uses ":".
LangInfo EnglishLangInfo(const char* dateFormat, const char* timeFormat = "%H:%M:%S") {
    const LocaleInfo english = LocaleInfo::English();
    LangInfo info;
    info.abbreviatedDayNames = english.shortDayNames;
    info.dayNames = english.longDayNames;
    info.abbreviatedMonthNames = english.shortMonthNames;
    info.monthNames = english.longMonthNames;
    info.dateFormat = dateFormat;
    info.timeFormat = timeFormat;
    return info;
}

TEST(DateTimeFormatTest, ConvertsSystemDateFormats) {
    // "%Y. %m. %d." takes ". " as its separator, so its pattern becomes "yyyy/mm/dd." and writes
    // "2002. 09. 04.". Formats with no recognised separator, such as the one using 年, keep "/".
    const LangInfoCase cases[] = {
        {"%m/%d/%Y", "mm/dd/yyyy", "/", "dddd, mmmm d, yyyy", "09/04/2002"},
        {"%d/%m/%y", "dd/mm/yy", "/", "dddd d mmmm yyyy", "04/09/02"},
        {"%d.%m.%Y", "dd/mm/yyyy", ".", "dddd d mmmm yyyy", "04.09.2002"},
        {"%Y-%m-%d", "yyyy/mm/dd", "-", "dddd, yyyy mmmm d", "2002-09-04"},
        {"%Y. %m. %d.", "yyyy/mm/dd.", ". ", "dddd, yyyy mmmm d", "2002. 09. 04."},
        {"%Y年%m月%d日", "yyyy年mm月dd日", "/", "dddd, yyyy mmmm d", "2002年09月04日"},
        {"%D", "mm/dd/yy", "/", "dddd, mmmm d, yyyy", "09/04/02"},
        {"%F", "yyyy/mm/dd", "-", "dddd, yyyy mmmm d", "2002-09-04"},
        {"%-d/%-m/%Y", "d/m/yyyy", "/", "dddd d mmmm yyyy", "4/9/2002"},
        {"%e %B %Y", "d/mmmm/yyyy", " ", "dddd d mmmm yyyy", "4 September 2002"},
        {"%a %d %b %Y", "ddd dd/mmm/yyyy", " ", "dddd d mmmm yyyy", "Wed 04 Sep 2002"},
        {"%A, %d/%m/%Y", "dddd, dd/mm/yyyy", "/", "dddd d mmmm yyyy", "Wednesday, 04/09/2002"},
        // Letters, quotes and colons in the text stay text.
        {"%e de %B de %Y", "d \"de\" mmmm \"de\" yyyy", "/", "dddd d mmmm yyyy",
         "4 de September de 2002"},
        {"%d/%m/%Y \"x:\" 'y'", "dd/mm/yyyy '\"'\"x:\"'\"' \"'y'\"", "/", "dddd d mmmm yyyy",
         "04/09/2002 \"x:\" 'y'"},
        {"%d%e %%%Ey %n", "dd\"\"d %yy \n", "/", "dddd d mmmm yyyy", "044 %02 \n"},
        {"%d/%m-%Y", "dd\"/\"mm-yyyy", "/", "dddd d mmmm yyyy", "04/09-2002"},
    };
    for (const LangInfoCase& c : cases) {
        SCOPED_TRACE(c.dateFormat);
        const LocaleInfo locale = EnglishLangInfo(c.dateFormat).ToLocaleInfo();
        EXPECT_EQ(locale.shortDateFormat, c.shortDateFormat);
        EXPECT_EQ(locale.dateSeparator, c.dateSeparator);
        EXPECT_EQ(locale.longDateFormat, c.longDateFormat);
        EXPECT_EQ(FormatDateTime("ddddd", At(2002, 9, 4, 0, 0), locale), c.written);
    }
}

TEST(DateTimeFormatTest, TakesTheTimeSeparatorFromTheSystemTimeFormat) {
    // "." is taken where the format separates hour and minute with it. A letter such as "h" is not
    // taken, and every other case, including %r, %T, a lone %H and an empty format, gives ":".
    const std::pair<const char*, const char*> cases[] = {
        {"%H:%M:%S", ":"}, {"%H.%M.%S", "."}, {"%r", ":"}, {"%T", ":"},
        {"%H:%M.%S", ":"}, {"%Hh%M", ":"},    {"%H", ":"}, {"", ":"},
    };
    for (const auto& [timeFormat, separator] : cases) {
        EXPECT_EQ(EnglishLangInfo("%d/%m/%Y", timeFormat).ToLocaleInfo().timeSeparator, separator)
            << timeFormat;
    }
}

TEST(DateTimeFormatTest, KeepsTheSystemNames) {
    // The name lists pass through unchanged, so German names reach "dddddd" output in the
    // day-first order of "%d.%m.%Y".
    LangInfo info = EnglishLangInfo("%d.%m.%Y");
    const LocaleInfo german = German();
    info.abbreviatedDayNames = german.shortDayNames;
    info.dayNames = german.longDayNames;
    info.abbreviatedMonthNames = german.shortMonthNames;
    info.monthNames = german.longMonthNames;
    const LocaleInfo converted = info.ToLocaleInfo();
    EXPECT_EQ(converted.shortDayNames, german.shortDayNames);
    EXPECT_EQ(converted.longDayNames, german.longDayNames);
    EXPECT_EQ(converted.shortMonthNames, german.shortMonthNames);
    EXPECT_EQ(converted.longMonthNames, german.longMonthNames);
    EXPECT_EQ(FormatDateTime("dddddd", At(2002, 3, 17, 0, 0), converted), "Sonntag 17 März 2002");
}

} // namespace
} // namespace horavex::core
