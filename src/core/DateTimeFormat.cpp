/*
 * Renders a date-time through a pattern of the forms library's letters, and makes the locale's
 * short date format carry a four-digit year. FormatDateTime builds a Formatter, which decodes the
 * value into date and time parts once. The Formatter then walks the pattern left to right: each
 * run of a letter becomes a number or a locale name, and separators, quoted text and other
 * characters are copied. A day-letter run of five or more re-enters Append with one of the
 * locale's own date formats, at most one level deep. LengthenShortDateYear works on the format
 * text alone and never calls the formatter.
 */
#include "DateTimeFormat.h"

#include <cstddef>

namespace horavex::core {

namespace {

// ASCII only, so pattern letters match case-insensitively while bytes outside a-z are returned
// unchanged.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Pads with leading zeros to at least `digits` characters and never cuts: 7 with 2 gives "07",
// 2024 with 2 gives "2024", and digits 1 adds nothing.
void AppendNumber(std::string& out, int number, int digits) {
    std::string text = std::to_string(number);
    if (static_cast<int>(text.size()) < digits) {
        out.append(static_cast<std::size_t>(digits) - text.size(), '0');
    }
    out += text;
}

template <std::size_t N>
const std::string& Name(const std::array<std::string, N>& names, int oneBased) {
    // A month or day number outside the table, such as the 0 that DecodeDate and DayOfWeek give
    // for a value they cannot decode, yields this empty name instead of a read past the array.
    static const std::string none;
    return oneBased >= 1 && oneBased <= static_cast<int>(N)
               ? names[static_cast<std::size_t>(oneBased - 1)]
               : none;
}

class Formatter {
public:
    // Decoding happens once here, so every token of the pattern, and of any nested locale format,
    // reads the same parts; `locale` is held by reference and must outlive the Formatter.
    Formatter(TDateTime value, const LocaleInfo& locale)
        : value_(value), locale_(locale), date_(DecodeDate(value)), time_(DecodeTime(value)) {}

    // `depth` stops a locale date format that itself asks for a date format from recursing:
    // the nested format is written, a format inside that one is not.
    void Append(std::string& out, const std::string& pattern, int depth) const {
        // FormatDateTime starts at 0, so "ddddd" writes the short date format at depth 1, and a
        // "ddddd" inside that format reaches depth 2 and writes nothing.
        if (depth >= 2) {
            return;
        }
        // Starts as a non-letter so a leading m is a month; only letters update it, which is why
        // the colon in "hh:mm" does not stop the minutes rule.
        char lastToken = ' ';
        std::size_t i = 0;
        while (i < pattern.size()) {
            const char starter = pattern[i++];
            // `starter` keeps its own case: runs are counted on it, and characters with no meaning
            // are copied from it.
            char token = Upper(starter);
            if (IsAsciiLetter(token)) {
                // Month letters right after an hour letter (separators in between do not
                // count) are minutes.
                if (token == 'M' && lastToken == 'H') {
                    token = 'N';
                }
                lastToken = token;
            }
            int count = 1;
            // Counts only repeats of the exact starter character, so "dD" is two one-letter
            // tokens; separators, quotes and other characters never take a run.
            auto takeRun = [&] {
                while (i < pattern.size() && pattern[i] == starter) {
                    ++i;
                    ++count;
                }
            };
            switch (token) {
            case 'Y':
                takeRun();
                if (count <= 2) {
                    // A run of one or two gives a two-digit year: 2005 gives "05".
                    AppendNumber(out, date_.year % 100, 2);
                } else {
                    // Three or more letters give at least four digits: year 987 gives "0987".
                    AppendNumber(out, date_.year, 4);
                }
                break;
            case 'M':
                takeRun();
                if (count <= 2) {
                    // m pads nothing and mm pads to two: March gives "3" or "03".
                    AppendNumber(out, date_.month, count);
                } else if (count == 3) {
                    out += Name(locale_.shortMonthNames, date_.month);
                } else {
                    out += Name(locale_.longMonthNames, date_.month);
                }
                break;
            case 'D':
                takeRun();
                if (count <= 2) {
                    AppendNumber(out, date_.day, count);
                } else if (count == 3) {
                    // DayOfWeek numbers Sunday as 1, which matches the 1-based lookup in Name.
                    out += Name(locale_.shortDayNames, DayOfWeek(value_));
                } else if (count == 4) {
                    out += Name(locale_.longDayNames, DayOfWeek(value_));
                } else if (count == 5) {
                    Append(out, locale_.shortDateFormat, depth + 1);
                } else {
                    Append(out, locale_.longDateFormat, depth + 1);
                }
                break;
            case 'H':
                takeRun();
                AppendNumber(out, time_.hour, count > 2 ? 2 : count);
                break;
            case 'N':
                takeRun();
                AppendNumber(out, time_.minute, count > 2 ? 2 : count);
                break;
            case 'S':
                takeRun();
                AppendNumber(out, time_.second, count > 2 ? 2 : count);
                break;
            case 'Z':
                takeRun();
                // z writes the milliseconds unpadded, zz pads to two, and zzz or longer pads to
                // three: 45 gives "45", "45" and "045".
                AppendNumber(out, time_.msec, count > 3 ? 3 : count);
                break;
            case '/':
                out += locale_.dateSeparator;
                break;
            case ':':
                out += locale_.timeSeparator;
                break;
            case '"':
            case '\'': {
                // Quoted text up to the matching quote (or the end) is copied as it stands.
                const std::size_t close = pattern.find(starter, i);
                const std::size_t end = close == std::string::npos ? pattern.size() : close;
                out.append(pattern, i, end - i);
                i = close == std::string::npos ? end : close + 1;
                break;
            }
            default:
                // Only this one character is consumed, in its own case, so a repeated letter with
                // no meaning is copied one character per turn.
                out += starter;
                break;
            }
        }
    }

private:
    TDateTime value_;
    const LocaleInfo& locale_;
    DateParts date_;
    TimeParts time_;
};

} // namespace

std::string FormatDateTime(const std::string& pattern, TDateTime value, const LocaleInfo& locale) {
    std::string out;
    Formatter(value, locale).Append(out, pattern, 0);
    return out;
}

// Skips quoted text so a y inside quotes is not taken for the year; an unclosed quote ends the
// scan, and the format then gets "yyy" in front.
std::string LengthenShortDateYear(const std::string& shortDateFormat) {
    std::size_t i = 0;
    while (i < shortDateFormat.size()) {
        const char c = shortDateFormat[i];
        if (c == '"' || c == '\'') {
            // Letters inside quotes are text, not a year.
            const std::size_t close = shortDateFormat.find(c, i + 1);
            if (close == std::string::npos) {
                break;
            }
            i = close + 1;
            continue;
        }
        // This run matches y in either case, unlike FormatDateTime's runs. Example: "dd.MM.yy" has
        // a run of two at 6, so two 'y' go in at 8, giving "dd.MM.yyyy"; a run of four or more is
        // kept as it is.
        if (Upper(c) == 'Y') {
            std::size_t end = i;
            while (end < shortDateFormat.size() && Upper(shortDateFormat[end]) == 'Y') {
                ++end;
            }
            std::string result = shortDateFormat;
            if (end - i < 4) {
                result.insert(end, 4 - (end - i), 'y');
            }
            return result;
        }
        ++i;
    }
    // With no year letter, "dd/MM" becomes "yyydd/MM", and FormatDateTime writes that three-letter
    // run as a four-digit year.
    return "yyy" + shortDateFormat;
}

} // namespace horavex::core
